import { describe, expect, it } from 'vitest';
import { faviconAddress, itemSymbol } from './item-icon';

describe('itemSymbol', () => {
  it.each([
    ['bank', ['url'], 'bank'],
    [null, ['username', 'url'], 'web'],
    [null, ['credit', 'pin'], 'credit'],
    [null, ['username', 'password'], 'login'],
    [null, ['email', 'password'], 'email'],
    [null, ['pin'], 'lock'],
    [null, ['text', 'note'], 'note'],
    [null, [], 'note'],
  ])('%s with %j → %s', (icon, types, symbol) => expect(itemSymbol(icon, types)).toBe(symbol));
});

describe('faviconAddress', () => {
  const service = 'https://icons.example/ip3/';
  it.each([
    ['https://mail.example.org/login?x=1', 'https://icons.example/ip3/mail.example.org.ico'],
    ['example.org', 'https://icons.example/ip3/example.org.ico'],
    ['*.example.org', 'https://icons.example/ip3/example.org.ico'],
    ['  ', null],
    ['not a host', null],
    ['example.org/path', null],
  ])('%s → %s', (value, address) => expect(faviconAddress(service, value)).toBe(address));

  it('gives nothing without a service', () => expect(faviconAddress('', 'example.org')).toBeNull());
});
