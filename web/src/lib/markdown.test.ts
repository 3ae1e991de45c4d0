// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { handleMarkdownLinkClick, linkKind, renderMarkdown } from './markdown';

describe('renderMarkdown', () => {
  it('turns single line breaks into <br> and keeps paragraphs', () => {
    expect(renderMarkdown('one\ntwo\n\nthree')).toBe('<p>one<br>two</p>\n<p>three</p>\n');
  });

  it('writes headings without ids', () => {
    expect(renderMarkdown('# Title\n## Sub')).toBe('<h1>Title</h1>\n<h2>Sub</h2>\n');
  });

  it('renders GitHub-flavoured Markdown', () => {
    const html = renderMarkdown('~gone~ and ~~gone~~\n\n| a |\n| - |\n| 1 |\n\n- [x] done');
    expect(html).toContain('<del>gone</del> and <del>gone</del>');
    expect(html).toContain('<table>');
    expect(html).toMatch(/<input[^>]*type="checkbox"|<li>/);
  });

  it.each([
    ['script tag', '<script>alert(1)</script>hello', /<script|alert/],
    ['onerror handler', '<img src="x" onerror="alert(1)">', /onerror|alert/],
    ['javascript link', '[x](javascript:alert(1))', /javascript:/],
    ['inline style', '<span style="position:fixed">x</span>', /style=/],
    ['iframe', '<iframe src="https://evil.example"></iframe>', /iframe/],
  ])('removes a %s', (_, md, forbidden) => {
    expect(renderMarkdown(md)).not.toMatch(forbidden);
  });

  it('marks links by where they lead', () => {
    const html = renderMarkdown('[web](https://example.com) [mail](mailto:a@b.c) [here](#part) [rel](other.html) <http://x.org>');
    const div = document.createElement('div');
    div.innerHTML = html;
    const links = [...div.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('data-link'), a.getAttribute('href')]);
    expect(links).toEqual([
      ['web', 'external', 'https://example.com'],
      ['mail', 'external', 'mailto:a@b.c'],
      ['here', 'anchor', '#part'],
      ['rel', 'none', null],
      ['http://x.org', 'external', 'http://x.org'],
    ]);
  });

  it('prefixes ids from inline HTML so they cannot shadow the page', () => {
    expect(renderMarkdown('<a id="app">x</a>')).toContain('id="user-content-app"');
  });
});

describe('handleMarkdownLinkClick', () => {
  function clickOn(html: string, selector: string, open: (url: string) => void) {
    const host = document.createElement('div');
    host.innerHTML = renderMarkdown(html);
    document.body.appendChild(host);
    let result: boolean | undefined;
    let prevented = false;
    host.addEventListener('click', (e) => {
      result = handleMarkdownLinkClick(e, open);
      prevented = e.defaultPrevented;
    });
    (host.querySelector(selector) as HTMLElement).click();
    host.remove();
    return { result, prevented, host };
  }

  it('sends http, https and mailto links to the callback and keeps the page', () => {
    const open = vi.fn();
    const { result, prevented } = clickOn('[a](https://example.com/x?y=1)', 'a', open);
    expect(open).toHaveBeenCalledWith('https://example.com/x?y=1');
    expect(result).toBe(true);
    expect(prevented).toBe(true);
  });

  it('scrolls to the target of an anchor link without opening anything', () => {
    const open = vi.fn();
    const scroll = vi.fn();
    const host = document.createElement('div');
    host.innerHTML = renderMarkdown('[go](#end)\n\n<a id="end">end</a>');
    document.body.appendChild(host);
    (host.querySelector('#user-content-end') as HTMLElement).scrollIntoView = scroll;
    host.addEventListener('click', (e) => handleMarkdownLinkClick(e, open));
    (host.querySelector('a[href="#end"]') as HTMLElement).click();
    host.remove();
    expect(scroll).toHaveBeenCalled();
    expect(open).not.toHaveBeenCalled();
  });

  it('ignores clicks outside links and links that lead nowhere', () => {
    const open = vi.fn();
    expect(clickOn('plain text', 'p', open).result).toBe(false);
    expect(clickOn('[rel](page.html)', 'a', open).prevented).toBe(true);
    expect(open).not.toHaveBeenCalled();
  });

  it('classifies link targets', () => {
    expect(['https://a', 'HTTP://a', 'mailto:x', '#a', 'file:///etc', 'javascript:x', ''].map(linkKind)).toEqual([
      'external', 'external', 'external', 'anchor', 'none', 'none', 'none',
    ]);
  });
});
