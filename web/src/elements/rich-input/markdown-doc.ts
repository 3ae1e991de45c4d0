// The formatted note editor's document model and its exact conversion from and to Markdown.
// Reading uses the same GitHub-flavoured lexer as the display; writing follows the notes' house style:
// "#" headings, "-" bullets, "---" rules, fenced code, "~strike~", a blank line between blocks but none
// between a paragraph and the list that follows it, ordered items numbered from the list's start and the
// nested content of list items indented by four spaces. Markdown the editor cannot show as formatting
// (tables, images, inline HTML, ...) is kept verbatim in "raw" nodes so that editing never drops it.
import { Lexer, type Token, type Tokens } from 'marked';
import { Schema, type Mark, type Node as PMNode, type NodeSpec, type MarkSpec } from 'prosemirror-model';

const nodes: Record<string, NodeSpec> = {
  doc: { content: 'block+' },
  paragraph: { content: 'inline*', group: 'block', parseDOM: [{ tag: 'p' }], toDOM: () => ['p', 0] },
  heading: {
    attrs: { level: { default: 1 } },
    content: 'inline*',
    group: 'block',
    defining: true,
    parseDOM: [1, 2, 3, 4, 5, 6].map((level) => ({ tag: `h${level}`, attrs: { level } })),
    toDOM: (n) => [`h${n.attrs.level}`, 0],
  },
  blockquote: {
    content: 'block+',
    group: 'block',
    defining: true,
    parseDOM: [{ tag: 'blockquote' }],
    toDOM: () => ['blockquote', 0],
  },
  code_block: {
    attrs: { params: { default: '' } },
    content: 'text*',
    marks: '',
    group: 'block',
    code: true,
    defining: true,
    parseDOM: [{ tag: 'pre', preserveWhitespace: 'full' }],
    toDOM: () => ['pre', ['code', 0]],
  },
  horizontal_rule: { group: 'block', parseDOM: [{ tag: 'hr' }], toDOM: () => ['hr'] },
  bullet_list: {
    attrs: { tight: { default: true } },
    content: 'list_item+',
    group: 'block',
    parseDOM: [{ tag: 'ul' }],
    toDOM: () => ['ul', 0],
  },
  ordered_list: {
    attrs: { order: { default: 1 }, tight: { default: true } },
    content: 'list_item+',
    group: 'block',
    parseDOM: [
      { tag: 'ol', getAttrs: (d) => ({ order: Number((d as HTMLElement).getAttribute('start') ?? 1) || 1 }) },
    ],
    toDOM: (n) => (n.attrs.order === 1 ? ['ol', 0] : ['ol', { start: n.attrs.order }, 0]),
  },
  list_item: { content: 'paragraph block*', defining: true, parseDOM: [{ tag: 'li' }], toDOM: () => ['li', 0] },
  /** Markdown block kept as written (table, HTML, ...). */
  raw_block: {
    attrs: { text: { default: '' } },
    group: 'block',
    atom: true,
    selectable: true,
    toDOM: (n) => ['pre', { class: 'raw' }, n.attrs.text],
  },
  text: { group: 'inline' },
  /** Inline Markdown kept as written (image, inline HTML, task box, ...). */
  raw_inline: {
    attrs: { text: { default: '' } },
    inline: true,
    group: 'inline',
    atom: true,
    toDOM: (n) => ['code', { class: 'raw' }, n.attrs.text],
  },
  hard_break: { inline: true, group: 'inline', selectable: false, parseDOM: [{ tag: 'br' }], toDOM: () => ['br'] },
};

// The order of the marks is their nesting order in the written Markdown (outermost first).
const marks: Record<string, MarkSpec> = {
  link: {
    attrs: { href: {}, title: { default: null } },
    inclusive: false,
    parseDOM: [
      {
        tag: 'a[href]',
        getAttrs: (d) => ({ href: (d as HTMLElement).getAttribute('href'), title: (d as HTMLElement).title || null }),
      },
    ],
    toDOM: (m) => ['a', { href: m.attrs.href, title: m.attrs.title }, 0],
  },
  strong: { parseDOM: [{ tag: 'strong' }, { tag: 'b' }], toDOM: () => ['strong', 0] },
  em: { parseDOM: [{ tag: 'em' }, { tag: 'i' }], toDOM: () => ['em', 0] },
  strike: { parseDOM: [{ tag: 's' }, { tag: 'del' }], toDOM: () => ['s', 0] },
  code: { excludes: '_', parseDOM: [{ tag: 'code' }], toDOM: () => ['code', 0] },
};

export const noteSchema = new Schema({ nodes, marks });

// ---------------------------------------------------------------------------------------------------
// Markdown → document

const LEX_OPTIONS = { gfm: true, breaks: true } as const;

let entityDecoder: HTMLTextAreaElement | undefined;
/** Text tokens keep HTML entities ("&amp;") as written; the document holds the characters. */
function decodeEntities(s: string): string {
  if (!s.includes('&') || typeof document === 'undefined') return s;
  entityDecoder ??= document.createElement('textarea');
  entityDecoder.innerHTML = s;
  return entityDecoder.value;
}

function textNode(text: string, active: readonly Mark[]): PMNode[] {
  return text ? [noteSchema.text(text, active)] : [];
}

function inline(tokens: Token[] | undefined, active: readonly Mark[]): PMNode[] {
  const out: PMNode[] = [];
  const s = noteSchema;
  for (const t of tokens ?? []) {
    switch (t.type) {
      case 'text':
        if ('tokens' in t && t.tokens?.length) out.push(...inline(t.tokens, active));
        else out.push(...textNode(t.escaped ? t.text : decodeEntities(t.text), active));
        break;
      case 'escape':
        out.push(...textNode(t.text, active));
        break;
      case 'strong':
        out.push(...inline(t.tokens, s.marks.strong.create().addToSet(active)));
        break;
      case 'em':
        out.push(...inline(t.tokens, s.marks.em.create().addToSet(active)));
        break;
      case 'del':
        out.push(...inline(t.tokens, s.marks.strike.create().addToSet(active)));
        break;
      case 'codespan':
        out.push(...textNode(t.text, s.marks.code.create().addToSet(active)));
        break;
      case 'link': {
        const mark = s.marks.link.create({ href: t.href, title: t.title || null });
        out.push(...inline(t.tokens, mark.addToSet(active)));
        break;
      }
      case 'br':
        out.push(s.nodes.hard_break.create());
        break;
      case 'checkbox':
        out.push(s.nodes.raw_inline.create({ text: t.checked ? '[x] ' : '[ ] ' }));
        break;
      default:
        if (t.raw) out.push(s.nodes.raw_inline.create({ text: t.raw }, null, active));
    }
  }
  return out;
}

function blocks(tokens: Token[] | undefined): PMNode[] {
  const out: PMNode[] = [];
  const s = noteSchema.nodes;
  for (const t of tokens ?? []) {
    switch (t.type) {
      case 'space':
        break;
      case 'paragraph':
      case 'text':
        out.push(s.paragraph.create(null, inline('tokens' in t && t.tokens ? t.tokens : [t], [])));
        break;
      case 'heading':
        out.push(s.heading.create({ level: t.depth }, inline(t.tokens, [])));
        break;
      case 'code':
        out.push(s.code_block.create({ params: t.lang ?? '' }, t.text ? noteSchema.text(t.text) : null));
        break;
      case 'checkbox':
        out.push(s.paragraph.create(null, s.raw_inline.create({ text: t.checked ? '[x] ' : '[ ] ' })));
        break;
      case 'hr':
        out.push(s.horizontal_rule.create());
        break;
      case 'blockquote': {
        const inner = blocks(t.tokens);
        out.push(s.blockquote.create(null, inner.length ? inner : [s.paragraph.create()]));
        break;
      }
      case 'list': {
        const list = t as Tokens.List;
        const items = list.items.map((item) => {
          const inner = blocks(item.tokens);
          // An item starts with a paragraph; a task box stays in front of its text.
          if (inner[0]?.type !== s.paragraph) inner.unshift(s.paragraph.create());
          return s.list_item.create(null, inner);
        });
        const tight = !list.loose;
        out.push(
          list.ordered
            ? s.ordered_list.create({ order: typeof list.start === 'number' ? list.start : 1, tight }, items)
            : s.bullet_list.create({ tight }, items),
        );
        break;
      }
      default: {
        const raw = (t.raw ?? '').replace(/\n+$/, '');
        if (raw) out.push(s.raw_block.create({ text: raw }));
      }
    }
  }
  // A task box was lexed as a block of its own in front of the item's text: join them.
  for (let i = 0; i + 1 < out.length; i++) {
    const a = out[i];
    if (a.type === s.paragraph && a.childCount === 1 && a.firstChild!.type === s.raw_inline && /^\[[ x]\] $/.test(a.firstChild!.attrs.text) && out[i + 1].type === s.paragraph) {
      out.splice(i, 2, s.paragraph.create(null, [a.firstChild!, ...contentOf(out[i + 1])]));
    }
  }
  return out;
}

function contentOf(n: PMNode): PMNode[] {
  const list: PMNode[] = [];
  n.forEach((c) => list.push(c));
  return list;
}

/** Reads Markdown into an editor document (never empty: at least one paragraph). */
export function parseMarkdown(text: string): PMNode {
  const content = blocks(Lexer.lex((text ?? '').replace(/\r\n?/g, '\n'), LEX_OPTIONS));
  return noteSchema.nodes.doc.create(null, content.length ? content : [noteSchema.nodes.paragraph.create()]);
}

// ---------------------------------------------------------------------------------------------------
// Document → Markdown

const MARK_DELIMS: Record<string, string> = { strong: '**', em: '*', strike: '~' };

/** Escapes text so that it reads back as the same characters. */
function escapeText(text: string, lineStart: boolean): string {
  let s = text.replace(/[\\`*_~[\]<|]/g, '\\$&').replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&');
  if (lineStart) {
    s = s
      .replace(/^(\s*)([#>+-])/, '$1\\$2')
      .replace(/^(\s*\d+)([.)])/, '$1\\$2')
      .replace(/^(\s*)=/, '$1\\=');
  }
  return s;
}

function codeSpan(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((r) => r.length));
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') || /^ .* $/.test(text) ? ' ' : '';
  return fence + pad + text + pad + fence;
}

function isAutolink(mark: Mark, children: PMNode[]): boolean {
  const text = children.map((c) => c.text ?? '').join('');
  return (
    !mark.attrs.title &&
    children.every((c) => c.isText && c.marks.length === 1) &&
    text === mark.attrs.href &&
    /^(https?:\/\/|mailto:)[^\s<>]*$/i.test(text)
  );
}

function linkClose(mark: Mark): string {
  const href = String(mark.attrs.href).replace(/[()<>\s\\]/g, (c) => encodeURI(c) === c ? `\\${c}` : encodeURI(c));
  const title = mark.attrs.title ? ` "${String(mark.attrs.title).replace(/["\\]/g, '\\$&')}"` : '';
  return `](${href}${title})`;
}

/** Inline content → Markdown; marks open and close in schema order, whitespace moves outside of them. */
function inlineMarkdown(parent: PMNode): string {
  const children = contentOf(parent);
  let out = '';
  let active: Mark[] = [];
  let lineStart = true;
  let pendingSpace = '';

  const closeTo = (keep: number) => {
    while (active.length > keep) {
      const m = active.pop()!;
      out += m.type.name === 'link' ? linkClose(m) : MARK_DELIMS[m.type.name];
    }
  };

  for (let i = 0; i < children.length; i++) {
    const node = children[i];
    // Code spans and autolinks are written whole.
    const codeMark = node.isText ? node.marks.find((m) => m.type.name === 'code') : undefined;
    let marks = node.marks.filter((m) => m.type.name !== 'code');
    let text = node.text ?? '';
    let lead = '';
    let trail = '';
    if (node.isText && !codeMark) {
      lead = /^\s*/.exec(text)![0];
      text = text.slice(lead.length);
      trail = text ? /\s*$/.exec(text)![0] : '';
      text = text.slice(0, text.length - trail.length);
      if (!text) marks = active.slice(0, commonPrefix(active, marks));
    }
    const keep = commonPrefix(active, marks);
    closeTo(keep);
    // Spaces at the start of a line mean nothing in Markdown.
    out += pendingSpace + (lineStart && (!out || out.endsWith('\n')) ? '' : lead);
    pendingSpace = '';

    const link = marks.find((m) => m.type.name === 'link');
    if (link && !active.includes(link)) {
      // A link whose text is its address is written as an autolink.
      let j = i;
      while (j < children.length && link.isInSet(children[j].marks)) j++;
      const run = children.slice(i, j);
      if (isAutolink(link, run)) {
        for (const m of marks) if (m !== link && !active.includes(m)) (out += MARK_DELIMS[m.type.name], active.push(m));
        out += `<${run.map((c) => c.text).join('')}>`;
        i = j - 1;
        lineStart = false;
        continue;
      }
    }
    for (const m of marks.slice(keep)) {
      out += m.type.name === 'link' ? '[' : MARK_DELIMS[m.type.name];
      active.push(m);
    }

    if (node.type.name === 'hard_break') {
      closeTo(0);
      out += '\n';
      lineStart = true;
      continue;
    }
    if (node.type.name === 'raw_inline') out += node.attrs.text;
    else if (codeMark) out += codeSpan(node.text ?? '');
    else out += escapeText(text, lineStart && out.endsWith('\n') ? true : lineStart && out === '');
    lineStart = false;
    pendingSpace = trail;
  }
  closeTo(0);
  return out + pendingSpace;
}

function commonPrefix(a: readonly Mark[], b: readonly Mark[]): number {
  let n = 0;
  while (n < a.length && n < b.length && a[n].eq(b[n])) n++;
  return n;
}

function prefixLines(text: string, first: string, rest: string): string {
  return text
    .split('\n')
    .map((line, i) => (i === 0 ? first + line : line ? rest + line : ''))
    .join('\n')
    .replace(/[ \t]+$/gm, (m, offset: number, all: string) => (all[offset - 1] === '>' ? '' : m));
}

function listMarkdown(list: PMNode): string {
  const ordered = list.type.name === 'ordered_list';
  const start = ordered ? Number(list.attrs.order ?? 1) : 1;
  const items = contentOf(list).map((item, i) => {
    const marker = ordered ? `${start + i}. ` : '- ';
    // Four spaces, or more when the number is wider, so that the content stays inside the item.
    const indent = ' '.repeat(Math.max(4, marker.length));
    const body = blocksMarkdown(item);
    return body ? prefixLines(body, marker, indent) : marker.trimEnd();
  });
  return items.join(list.attrs.tight ? '\n' : '\n\n');
}

function blockMarkdown(node: PMNode): string | null {
  switch (node.type.name) {
    case 'paragraph': {
      const text = inlineMarkdown(node);
      return text ? text : null;
    }
    case 'heading':
      return `${'#'.repeat(node.attrs.level)} ${inlineMarkdown(node)}`.trimEnd();
    case 'code_block': {
      const text = node.textContent;
      const longest = Math.max(2, ...(text.match(/^`{3,}/gm) ?? []).map((r) => r.length));
      const fence = '`'.repeat(longest + 1);
      return `${fence}${node.attrs.params ?? ''}\n${text}${text ? '\n' : ''}${fence}`;
    }
    case 'horizontal_rule':
      return '---';
    case 'blockquote':
      return prefixLines(blocksMarkdown(node), '> ', '> ').replace(/^> $/gm, '>');
    case 'bullet_list':
    case 'ordered_list':
      return listMarkdown(node);
    case 'raw_block':
      return String(node.attrs.text);
    default:
      return null;
  }
}

/** True when a list written right under a paragraph would be read as part of that paragraph. */
function mustSeparate(list: PMNode): boolean {
  return list.type.name === 'ordered_list' && Number(list.attrs.order ?? 1) !== 1;
}

function blocksMarkdown(parent: PMNode): string {
  let out = '';
  let prev: PMNode | null = null;
  parent.forEach((node) => {
    const text = blockMarkdown(node);
    if (text === null) return;
    if (prev) {
      const isList = node.type.name === 'bullet_list' || node.type.name === 'ordered_list';
      const sameListType = prev.type === node.type && isList;
      if (prev.type.name === 'paragraph' && isList && !mustSeparate(node)) out += '\n';
      else if (sameListType) out += '\n\n<!-- -->\n\n';
      else out += '\n\n';
    }
    out += text;
    prev = node;
  });
  return out;
}

/** Writes an editor document as Markdown. */
export function serializeMarkdown(doc: PMNode): string {
  return blocksMarkdown(doc);
}

/** Markdown → document → Markdown: the text as the formatted editor writes it. */
export function normalizeMarkdown(text: string): string {
  return serializeMarkdown(parseMarkdown(text));
}
