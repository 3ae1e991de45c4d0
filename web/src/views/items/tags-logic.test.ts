import { describe, expect, it } from 'vitest';
import { addTag, tagSuggestions, type KnownTag } from './tags-logic';

const known: KnownTag[] = [
  { name: 'work', count: 5, unlisted: false },
  { name: 'Web', count: 2, unlisted: false },
  { name: 'home', count: 1, unlisted: false },
  { name: 'wallet', count: 3, unlisted: true },
];

const names = (typed: string, onItem: string[] = []) =>
  tagSuggestions(known, onItem, typed).map((s) => (s.isNew ? `+${s.name}` : `${s.name}:${s.count}`));

describe('tagSuggestions', () => {
  it.each([
    // nothing typed: every listed tag not on the item, no unlisted, no new tag
    ['', [], ['work:5', 'Web:2', 'home:1']],
    ['', ['work'], ['Web:2', 'home:1']],
    // a lower-case prefix match, unlisted ones included once something is typed, the typed text last
    ['w', [], ['work:5', 'Web:2', 'wallet:3', '+w']],
    ['W', [], ['work:5', 'Web:2', 'wallet:3', '+W']],
    ['wa', [], ['wallet:3', '+wa']],
    // a known tag equal to the typed text is not listed as known; the typed text is offered as new
    ['work', [], ['+work']],
    // case differs: the known tag still matches the prefix
    ['Work', [], ['work:5', '+Work']],
    // tags on the item are never offered, also not as new
    ['wo', ['work'], ['+wo']],
    ['work', ['work'], []],
    // no match: only the new tag
    ['xyz', [], ['+xyz']],
    // surrounding spaces are dropped; spaces only count as nothing typed
    ['  ho ', [], ['home:1', '+ho']],
    ['   ', [], ['work:5', 'Web:2', 'home:1']],
  ])('typed %j with item tags %j', (typed, onItem, expected) => {
    expect(names(typed, onItem)).toEqual(expected);
  });

  it('is empty when there are no known tags and nothing is typed', () => {
    expect(tagSuggestions([], [], '')).toEqual([]);
  });
});

describe('addTag', () => {
  it.each([
    [['a'], 'b', ['a', 'b']],
    [['a'], ' b ', ['a', 'b']],
    [['a'], 'a', ['a']],
    [['a'], '', ['a']],
    [['a'], '  ', ['a']],
  ])('%j + %j', (tags, typed, expected) => {
    expect(addTag(tags, typed)).toEqual(expected);
  });

  it('keeps the same array when nothing is added', () => {
    const tags = ['a'];
    expect(addTag(tags, 'a')).toBe(tags);
  });
});
