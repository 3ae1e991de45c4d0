// filled in with SRP
