/*
 * Wraps OpenSSL big numbers in a value type with byte, decimal and hexadecimal conversions and
 * modular arithmetic. An empty impl_ stands for zero, which makes default-made and moved-from
 * objects usable as zero; the arithmetic reads its operands through Impl::get(), which puts a
 * shared zero in their place. Results grow inside a Result guard and pass to Impl::wrap(), which
 * owns them from then on. Numbers are cleared before their memory is freed.
 */
#include "quorvane/crypto/bigint.hpp"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "quorvane/encoding/error.hpp"

namespace qv {

struct BigInt::Impl {
  BIGNUM* bn;

  explicit Impl(BIGNUM* b) noexcept : bn(b) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { BN_clear_free(bn); }

  // Takes ownership of a freshly made BIGNUM (null means the allocation failed).
  static BigInt wrap(BIGNUM* bn) {
    if (!bn) throw std::bad_alloc();
    std::unique_ptr<Impl> impl;
    // If this allocation throws, nothing owns bn yet. Freeing it here means that callers need no
    // cleanup when wrap() fails.
    try {
      impl = std::make_unique<Impl>(bn);
    } catch (...) {
      BN_clear_free(bn);
      throw;
    }
    return BigInt(std::move(impl));
  }

  static const BIGNUM* zero() {
    // Made once and never freed, so it stays usable until the process ends. It is shared by all
    // empty values and must not be modified.
    static const BIGNUM* z = [] {
      BIGNUM* b = BN_new();
      if (!b) throw std::bad_alloc();
      return b;
    }();
    return z;
  }

  // The pointer is borrowed from x and must not be used after x changes or goes away.
  static const BIGNUM* get(const BigInt& x) { return x.impl_ ? x.impl_->bn : zero(); }
};

namespace {

struct CtxDeleter {
  void operator()(BN_CTX* ctx) const noexcept { BN_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<BN_CTX, CtxDeleter>;

Ctx newCtx() {
  // Temporaries come from OpenSSL's secure heap where one has been set up.
  Ctx ctx(BN_CTX_secure_new());
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

// A result under construction; cleared and freed unless handed over with release().
struct Result {
  BIGNUM* bn = BN_new();
  Result() {
    if (!bn) throw std::bad_alloc();
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { BN_clear_free(bn); }
  // Leaves null behind, which BN_clear_free ignores, so the destructor then does nothing.
  BIGNUM* release() noexcept { return std::exchange(bn, nullptr); }
};

void check(int ok) {
  if (!ok) throw std::bad_alloc();  // the only way these operations fail on valid operands
}

void requireModulus(const BIGNUM* m) {
  if (BN_is_zero(m)) throw std::domain_error("modulus is zero");
}

bool allOf(std::string_view text, int (*accept)(int)) {
  for (char c : text)
    if (!accept(static_cast<unsigned char>(c))) return false;
  return true;
}

int isDecimalDigit(int c) { return c >= '0' && c <= '9'; }
int isHexDigit(int c) { return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Parses validated digits with one of OpenSSL's text parsers (which need a terminated text).
BigInt parseText(std::string_view text, int (*parse)(BIGNUM**, const char*), BigInt (*wrap)(BIGNUM*)) {
  std::string copy(text);
  // A null pointer makes the parser allocate the number itself.
  BIGNUM* bn = nullptr;
  int used = parse(&bn, copy.c_str());
  // The copy may hold a secret, so it is wiped before the check below can leave the function.
  secureWipe(copy.data(), copy.size());
  // The parser returns how many characters it used, or 0 on failure; a number read from only part
  // of the text is refused.
  if (used != static_cast<int>(text.size())) {
    BN_clear_free(bn);
    fail(ErrorCode::ENCODING_ERROR, "invalid integer text");
  }
  return wrap(bn);
}

}  // namespace

BigInt::BigInt() noexcept = default;

BigInt::BigInt(std::uint64_t value) {
  // Zero needs no allocation: impl_ stays empty.
  if (value == 0) return;
  Result r;
  check(BN_set_word(r.bn, value));
  // The guard still owns the number while this allocates, so a throw frees it. It lets go only
  // afterwards, when impl_ has taken over.
  impl_ = std::make_unique<Impl>(r.bn);
  r.release();
}

BigInt::BigInt(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

BigInt::BigInt(const BigInt& other) {
  if (other.impl_) *this = Impl::wrap(BN_dup(other.impl_->bn));
}

BigInt::BigInt(BigInt&& other) noexcept = default;

BigInt& BigInt::operator=(const BigInt& other) {
  // The copy is finished before the move, so a failed allocation leaves this value unchanged.
  if (this != &other) *this = BigInt(other);
  return *this;
}

BigInt& BigInt::operator=(BigInt&& other) noexcept = default;

BigInt::~BigInt() = default;

// Reads unsigned big-endian bytes; no bytes give zero. Leading zeros are accepted but lost: 00 01
// 00 becomes 256, which toBytes() writes as 01 00.
BigInt BigInt::fromBytes(BytesView bytes) {
  if (bytes.size() > kMaxBytes) fail(ErrorCode::ENCODING_ERROR, "integer too large");
  if (bytes.empty()) return {};
  return Impl::wrap(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

BigInt BigInt::fromDecimal(std::string_view text) {
  // The digits are checked first because OpenSSL's parser would accept a minus sign and stop
  // quietly at the first other character.
  if (text.empty() || text.size() > kMaxDecimalDigits || !allOf(text, isDecimalDigit))
    fail(ErrorCode::ENCODING_ERROR, "invalid decimal integer");
  return parseText(text, BN_dec2bn, Impl::wrap);
}

BigInt BigInt::fromHex(std::string_view text) {
  // Two hexadecimal digits make a byte, hence twice the byte limit. An odd count is allowed: "f"
  // is 15.
  if (text.empty() || text.size() > 2 * kMaxBytes || !allOf(text, isHexDigit))
    fail(ErrorCode::ENCODING_ERROR, "invalid hexadecimal integer");
  return parseText(text, BN_hex2bn, Impl::wrap);
}

Bytes BigInt::toBytes() const {
  const BIGNUM* bn = Impl::get(*this);
  int n = BN_num_bytes(bn);
  // Zero has no significant bytes, so it is written as one zero byte rather than as empty output.
  if (n == 0) return Bytes{0x00};
  Bytes out(static_cast<std::size_t>(n));
  BN_bn2bin(bn, out.data());
  return out;
}

SecretBytes BigInt::toSecretBytes() const {
  const BIGNUM* bn = Impl::get(*this);
  int n = BN_num_bytes(bn);
  if (n == 0) return SecretBytes{0x00};
  SecretBytes out(static_cast<std::size_t>(n));
  BN_bn2bin(bn, out.data());
  return out;
}

std::string BigInt::toDecimal() const {
  char* text = BN_bn2dec(Impl::get(*this));
  if (!text) throw std::bad_alloc();
  std::size_t n = std::strlen(text);
  std::string out;
  try {
    out.assign(text, n);
  } catch (...) {
    // The text may be secret, so it is wiped on this path too and does not leak when the string
    // cannot be allocated.
    OPENSSL_clear_free(text, n);
    throw;
  }
  OPENSSL_clear_free(text, n);
  return out;
}

// Zero has two forms, an empty impl_ and a stored number equal to 0, for instance from mod(); both
// must be tested.
bool BigInt::isZero() const noexcept { return !impl_ || BN_is_zero(impl_->bn); }

std::size_t BigInt::bitLength() const noexcept {
  return impl_ ? static_cast<std::size_t>(BN_num_bits(impl_->bn)) : 0;
}

BigInt BigInt::add(const BigInt& other) const {
  Result r;
  check(BN_add(r.bn, Impl::get(*this), Impl::get(other)));
  return Impl::wrap(r.release());
}

BigInt BigInt::mul(const BigInt& other) const {
  Ctx ctx = newCtx();
  Result r;
  check(BN_mul(r.bn, Impl::get(*this), Impl::get(other), ctx.get()));
  return Impl::wrap(r.release());
}

BigInt BigInt::mod(const BigInt& m) const {
  requireModulus(Impl::get(m));
  Ctx ctx = newCtx();
  Result r;
  check(BN_nnmod(r.bn, Impl::get(*this), Impl::get(m), ctx.get()));
  return Impl::wrap(r.release());
}

BigInt BigInt::modAdd(const BigInt& other, const BigInt& m) const {
  requireModulus(Impl::get(m));
  Ctx ctx = newCtx();
  Result r;
  check(BN_mod_add(r.bn, Impl::get(*this), Impl::get(other), Impl::get(m), ctx.get()));
  return Impl::wrap(r.release());
}

BigInt BigInt::modSub(const BigInt& other, const BigInt& m) const {
  requireModulus(Impl::get(m));
  Ctx ctx = newCtx();
  Result r;
  // The result is never negative: 3 - 5 modulo 7 gives 5.
  check(BN_mod_sub(r.bn, Impl::get(*this), Impl::get(other), Impl::get(m), ctx.get()));
  return Impl::wrap(r.release());
}

BigInt BigInt::modMul(const BigInt& other, const BigInt& m) const {
  requireModulus(Impl::get(m));
  Ctx ctx = newCtx();
  Result r;
  check(BN_mod_mul(r.bn, Impl::get(*this), Impl::get(other), Impl::get(m), ctx.get()));
  return Impl::wrap(r.release());
}

BigInt BigInt::modExp(const BigInt& exponent, const BigInt& m) const {
  const BIGNUM* mod = Impl::get(m);
  requireModulus(mod);
  Ctx ctx = newCtx();
  Result base;
  // Brings the base into the range 0 to m - 1 first: for 10 to the power 3 modulo 7 the base
  // becomes 3, and 27 modulo 7 gives 6.
  check(BN_nnmod(base.bn, Impl::get(*this), mod, ctx.get()));
  Result r;
  // Montgomery arithmetic needs an odd modulus, so even ones take the general routine.
  if (BN_is_odd(mod)) {
    check(BN_mod_exp_mont_consttime(r.bn, base.bn, Impl::get(exponent), mod, ctx.get(), nullptr));
  } else {
    check(BN_mod_exp(r.bn, base.bn, Impl::get(exponent), mod, ctx.get()));
  }
  return Impl::wrap(r.release());
}

std::strong_ordering BigInt::compare(const BigInt& other) const noexcept {
  // Zeros are settled without Impl::get(), whose shared zero may throw when first made, while this
  // method is noexcept. For 0 against 5 the next line compares false with true and gives less; two
  // zeros give equal.
  bool aZero = isZero();
  bool bZero = other.isZero();
  if (aZero || bZero) return bZero <=> aZero;  // a zero is below any non-zero value
  int c = BN_cmp(impl_->bn, other.impl_->bn);
  return c <=> 0;
}

// Written as text because many JSON readers hold numbers as doubles, which are exact only up to
// 2^53.
std::optional<Json> Codec<BigInt>::encode(const BigInt& v, std::string_view) { return Json(v.toDecimal()); }

void Codec<BigInt>::decode(Json&& raw, BigInt& out) {
  // A JSON number is refused. The text then passes the checks of fromDecimal(), so an empty
  // string, a sign or too many digits fail as well.
  if (!raw.isString()) badRawValue("decimal integer text");
  out = BigInt::fromDecimal(raw.asString());
}

}  // namespace qv
