// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { noteSchema, normalizeMarkdown, parseMarkdown, serializeMarkdown } from './markdown-doc';

describe('note Markdown conversion', () => {
  // Text already in the house style reads and writes back unchanged.
  const stable: [string, string][] = [
    ['headings in the "#" style', '# One\n\nText\n\n## Two\n\n### Three'],
    ['paragraphs separated by a blank line', 'First\n\nSecond'],
    ['single line breaks', 'line one\nline two'],
    ['no blank line between a paragraph and its list', 'Intro\n- a\n- b'],
    ['ordered list from 1', 'Intro\n1. a\n2. b'],
    ['ordered list from its start value', '3. c\n4. d'],
    ['nested lists indented by four spaces', '- a\n    - b\n        1. c\n- d'],
    ['nested paragraph in an ordered item', '1. a\n\n    more\n\n2. b'],
    ['fenced code with a language', '```js\nlet a = 1;\n\n*not emphasis*\n```'],
    ['fenced code holding a fence', '````\n```\ninner\n```\n````'],
    ['strikethrough with one tilde', 'a ~gone~ b'],
    ['bold, italic, nested', '**bold *both*** and *it*'],
    ['inline code', 'run `a*b` now'],
    ['horizontal rule', 'above\n\n---\n\nbelow'],
    ['blockquote with a list', '> quote\n> - item'],
    ['links and autolinks', '[site](https://example.com "Title") and <https://a.com/x_y>'],
    ['escaped Markdown characters', '1\\. not a list \\*x\\* a\\_b'],
    ['table kept verbatim', '| a | b |\n| --- | --- |\n| 1 | 2 |'],
    ['task items kept', '- [ ] open\n- [x] done'],
    ['image kept verbatim', 'see ![pic](https://a.com/p.png)'],
  ];
  it.each(stable)('%s', (_, md) => {
    expect(normalizeMarkdown(md)).toBe(md);
  });

  // Other spellings are written in the house style, meaning the same.
  const rewritten: [string, string, string][] = [
    ['"*" bullets become "-"', '* a\n* b', '- a\n- b'],
    ['setext headings become "#"', 'Title\n=====\n\nSub\n---', '# Title\n\n## Sub'],
    ['"***" rules become "---"', 'a\n\n***\n\nb', 'a\n\n---\n\nb'],
    ['"~~" becomes "~"', '~~gone~~', '~gone~'],
    ['indented code becomes fenced', '    code\n    more', '```\ncode\nmore\n```'],
    ['two-space nesting becomes four', '- a\n  - b', '- a\n    - b'],
    ['ordered list numbered from its start', '5. a\n5. b\n5. c', '5. a\n6. b\n7. c'],
    ['"_" emphasis becomes "*"', '_it_ __bold__', '*it* **bold**'],
    ['entities become characters', 'a &amp; b &lt;c&gt;', 'a & b \\<c>'],
    ['CRLF line ends', 'a\r\n\r\nb', 'a\n\nb'],
    ['empty text', '', ''],
  ];
  it.each(rewritten)('%s', (_, md, expected) => {
    expect(normalizeMarkdown(md)).toBe(expected);
    expect(normalizeMarkdown(expected)).toBe(expected);
  });

  it('keeps a blank line before an ordered list that does not start at 1 after a paragraph', () => {
    // Without it the list would be read back as part of the paragraph.
    expect(normalizeMarkdown('Intro\n\n3. c')).toBe('Intro\n\n3. c');
  });

  it('indents nested content beyond a wide number so it stays in its item', () => {
    const md = normalizeMarkdown('100. a\n\n     - b');
    expect(md).toBe('100. a\n     - b');
    expect(parseMarkdown(md).firstChild!.firstChild!.childCount).toBe(2);
  });

  it('writes documents built in the editor', () => {
    const s = noteSchema;
    const doc = s.node('doc', null, [
      s.node('heading', { level: 2 }, [s.text('Wi-Fi')]),
      s.node('paragraph', null, [
        s.text('key '),
        s.text('secret ', [s.marks.strong.create()]),
        s.text('old', [s.marks.strike.create()]),
      ]),
      s.node('ordered_list', { order: 1 }, [
        s.node('list_item', null, [
          s.node('paragraph', null, [s.text('first')]),
          s.node('bullet_list', null, [s.node('list_item', null, [s.node('paragraph', null, [s.text('sub')])])]),
        ]),
      ]),
      s.node('paragraph'),
      s.node('horizontal_rule'),
      s.node('code_block', null, [s.text('x = 1')]),
    ]);
    // Bold's trailing space moves outside the mark; the empty paragraph writes nothing.
    expect(serializeMarkdown(doc)).toBe(
      '## Wi-Fi\n\nkey **secret** ~old~\n1. first\n    - sub\n\n---\n\n```\nx = 1\n```',
    );
  });

  it('escapes text that would otherwise read as Markdown', () => {
    const s = noteSchema;
    const cases = ['# not a heading', '- not a bullet', '2. not a list', '> not a quote', 'a*b*c', 'x_y_z', '[a](b)', '<b>', '&amp;', 'a~b~'];
    for (const text of cases) {
      const md = serializeMarkdown(s.node('doc', null, [s.node('paragraph', null, [s.text(text)])]));
      const back = parseMarkdown(md);
      expect(back.childCount, md).toBe(1);
      expect(back.firstChild!.type.name, md).toBe('paragraph');
      expect(back.firstChild!.textContent, md).toBe(text);
    }
  });
});
