import { describe, expect, it } from 'vitest';
import { TAG_COLORS, moveTag, tagLists, type TagEntry } from './tags-logic';

const tag = (name: string, unlisted = false): TagEntry => ({ name, count: 1, color: null, unlisted, readonly: 0 });
const names = (list: TagEntry[]) => list.map((t) => t.name).join('');

describe('tag settings', () => {
  it('splits the tags into listed and unlisted, keeping their order', () => {
    const { listed, unlisted } = tagLists([tag('a'), tag('x', true), tag('b'), tag('y', true)]);
    expect(names(listed)).toBe('ab');
    expect(names(unlisted)).toBe('xy');
  });

  it.each([
    ['c', 0, 'cabd'], // to the front
    ['a', 2, 'bacd'], // before the tag at 2 (c)
    ['a', 4, 'bcda'], // to the end
    ['d', 1, 'adbc'],
    ['b', 1, 'abcd'], // onto itself
    ['b', 2, 'abcd'], // just behind itself
    ['z', 0, 'abcd'], // unknown
  ])('moving %s before position %i gives %s', (name, index, result) => {
    expect(names(moveTag([tag('a'), tag('b'), tag('c'), tag('d')], name, index))).toBe(result);
  });

  it('offers 19 distinct preset colours', () => {
    expect(new Set(TAG_COLORS).size).toBe(19);
  });
});
