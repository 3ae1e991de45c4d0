import { describe, expect, it } from 'vitest';
import { authorLabel, compareVersions, type Version } from './history-logic';

const v = (name: string, tags: string[], fields: [string, string][]): Version => ({
  name,
  tags,
  fields: fields.map(([n, value]) => ({ name: n, value })),
});

/** A compact picture: "~x~" struck, "+x+" highlighted/extra, plain otherwise; "a→b" a struck a followed by b. */
function picture(current: Version, entry: Version) {
  const c = compareVersions(current, entry);
  const p = (x: { current: string; changed: boolean; entry: string | null }) =>
    x.changed ? `~${x.current}~${x.entry === null ? '' : x.entry}` : x.current;
  return {
    name: p(c.name),
    tags: c.tags.map((t) => (t.change === 'same' ? t.name : t.change === 'removed' ? `~${t.name}~` : `+${t.name}+`)),
    fields: c.fields.map((f) => `${p(f.name)}=${p(f.value)}`),
    extra: c.extraFields.map((f) => `+${f.name}=${f.value}+`),
  };
}

describe('compareVersions', () => {
  it.each([
    {
      title: 'identical versions: everything plain',
      current: v('Mail', ['a'], [['user', 'x'], ['pw', 'y']]),
      entry: v('Mail', ['a'], [['user', 'x'], ['pw', 'y']]),
      want: { name: 'Mail', tags: ['a'], fields: ['user=x', 'pw=y'], extra: [] },
    },
    {
      title: 'renamed item: current struck, then the entry name',
      current: v('New', [], []),
      entry: v('Old', [], []),
      want: { name: '~New~Old', tags: [], fields: [], extra: [] },
    },
    {
      title: 'empty current name differs from the entry name',
      current: v('', [], []),
      entry: v('Old', [], []),
      want: { name: '~~Old', tags: [], fields: [], extra: [] },
    },
    {
      title: 'tags: common plain, current-only struck, entry-only highlighted, current order first',
      current: v('x', ['b', 'a', 'c'], []),
      entry: v('x', ['d', 'a'], []),
      want: { name: 'x', tags: ['~b~', 'a', '~c~', '+d+'], fields: [], extra: [] },
    },
    {
      title: 'field name and value differ independently',
      current: v('x', [], [['user', 'x'], ['pw', 'new']]),
      entry: v('x', [], [['login', 'x'], ['pw', 'old']]),
      want: { name: 'x', tags: [], fields: ['~user~login=x', 'pw=~new~old'], extra: [] },
    },
    {
      title: 'entry with fewer fields: the surplus current fields are struck with nothing after',
      current: v('x', [], [['user', 'x'], ['pw', 'y'], ['url', 'z']]),
      entry: v('x', [], [['user', 'x']]),
      want: { name: 'x', tags: [], fields: ['user=x', '~pw~=~y~', '~url~=~z~'], extra: [] },
    },
    {
      title: 'entry with more fields: the rest are extra, empty values kept',
      current: v('x', [], [['user', 'x']]),
      entry: v('x', [], [['user', 'x'], ['pw', ''], ['note', 'n']]),
      want: { name: 'x', tags: [], fields: ['user=x'], extra: ['+pw=+', '+note=n+'] },
    },
    {
      title: 'a value emptied since: the entry value follows',
      current: v('x', [], [['pw', '']]),
      entry: v('x', [], [['pw', 'old']]),
      want: { name: 'x', tags: [], fields: ['pw=~~old'], extra: [] },
    },
    {
      title: 'no fields and no tags on either side',
      current: v('x', [], []),
      entry: v('x', [], []),
      want: { name: 'x', tags: [], fields: [], extra: [] },
    },
  ])('$title', ({ current, entry, want }) => {
    expect(picture(current, entry)).toEqual(want);
  });
});

describe('authorLabel', () => {
  it.each([
    [{ name: 'Ann Lee', email: 'ann@example.com' }, 'Ann Lee <ann@example.com>'],
    [{ name: '', email: 'ann@example.com' }, 'ann@example.com'],
    [null, null],
  ])('%j', (author, want) => {
    expect(authorLabel(author)).toBe(want);
  });
});
