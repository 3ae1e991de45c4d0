// Markdown of note fields for display: GitHub-flavoured, single line breaks kept, sanitised; links are
// marked for routing by the element that shows the note (see `handleMarkdownLinkClick`).
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Marked } from 'marked';

const marked = new Marked({ gfm: true, breaks: true, async: false });

let purifier: Purifier | undefined;

/** Link kinds written to `data-link` on every `<a>` that survives sanitising. */
export type MarkdownLinkKind = 'external' | 'anchor' | 'none';

/** The kind of a link target: http(s) and mailto go to the system browser, "#name" stays in the note. */
export function linkKind(href: string): MarkdownLinkKind {
  const h = href.trim();
  if (h.startsWith('#')) return 'anchor';
  return /^(https?|mailto):/i.test(h) ? 'external' : 'none';
}

function getPurifier(): Purifier {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'A') return;
    const el = node as Element;
    const href = el.getAttribute('href') ?? '';
    const kind = linkKind(href);
    el.setAttribute('data-link', kind);
    if (kind === 'none') el.removeAttribute('href');
    el.removeAttribute('target');
    if (kind === 'external') el.setAttribute('rel', 'noopener noreferrer');
  });
  purifier = p;
  return p;
}

/**
 * Markdown → safe HTML for display. Headings carry no ids; ids and names from inline HTML are prefixed
 * with "user-content-" so that they cannot shadow the page's own.
 */
export function renderMarkdown(text: string): string {
  const p = getPurifier();
  // Without a sanitiser that works here, show the text itself rather than unchecked markup.
  if (!p.isSupported) return `<p>${escapeHtml(text ?? '')}</p>`;
  const html = marked.parse(text ?? '') as string;
  return p.sanitize(html, {
    SANITIZE_NAMED_PROPS: true,
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select'],
    FORBID_ATTR: ['style'],
  });
}

function escapeHtml(s: string): string {
  return s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function quoted(s: string): string {
  return s.replace(/["\\]/g, '\\$&');
}

/**
 * Routes a click inside rendered Markdown: http(s)/mailto links go to `open` (the system browser), "#name"
 * links scroll to their target within the same rendered note; the page itself never navigates.
 * Returns true when the click was on a link.
 */
export function handleMarkdownLinkClick(event: Event, open: (url: string) => void): boolean {
  const link = event
    .composedPath()
    .find((n): n is HTMLAnchorElement => n instanceof Element && n.localName === 'a');
  if (!link) return false;
  event.preventDefault();
  const href = link.getAttribute('href') ?? '';
  const kind = linkKind(href);
  if (kind === 'external') {
    open(href.trim());
  } else if (kind === 'anchor') {
    const name = decodeURIComponent(href.trim().slice(1));
    if (!name) return true;
    const root = link.getRootNode() as Document | ShadowRoot;
    const target =
      root.getElementById?.(`user-content-${name}`) ??
      root.getElementById?.(name) ??
      root.querySelector?.(`[name="${quoted(`user-content-${name}`)}"], [name="${quoted(name)}"]`);
    target?.scrollIntoView({ block: 'start', behavior: 'smooth' });
  }
  return true;
}
