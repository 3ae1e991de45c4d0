// The single instances of the window: the App client and the router.
import { Router } from '../router/router';
import { AppClient } from './app';

export const app = new AppClient();

export const router = new Router(
  '/',
  typeof location === 'undefined' || location.protocol === 'about:' ? '/' : location.pathname + location.search,
);
