// The support page: the product's help resources, opened in the system browser.
import { LitElement, css, html } from 'lit';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';

/** The seven links, in order: label (shown as written) and address. */
export const SUPPORT_LINKS: readonly { label: string; url: string; icon: IconName }[] = [
  { label: '首页', url: 'https://quorvane.app/', icon: 'web' },
  { label: '博客', url: 'https://quorvane.app/blog/', icon: 'note' },
  { label: '服务条款', url: 'https://quorvane.app/terms/', icon: 'document' },
  { label: '隐私政策', url: 'https://quorvane.app/privacy/', icon: 'document' },
  { label: '联系支持', url: 'mailto:support@quorvane.app', icon: 'mail' },
  { label: '用户手册', url: 'https://quorvane.app/docs/', icon: 'support' },
  { label: '常见问题', url: 'https://quorvane.app/faq/', icon: 'question' },
];

export class ZbSupport extends StateMixin(Routing(LitElement)) {
  static styles = [
    pageStyles,
    css`
      ul {
        list-style: none;
        margin: var(--space-6) auto;
        padding: 0;
        width: min(480px, calc(100% - 2 * var(--space-6)));
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        overflow: hidden;
      }
      li + li {
        border-top: 1px solid var(--hairline);
      }
      button {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        width: 100%;
        height: 44px;
        padding: 0 var(--space-4);
        border: none;
        background: none;
        color: inherit;
        font: inherit;
        text-align: left;
        cursor: pointer;
      }
      button:hover {
        background: var(--surface-3);
      }
      button:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: -2px;
      }
      .label {
        flex: 1;
      }
      .out {
        color: var(--text-tertiary);
      }
    `,
  ];

  constructor() {
    super();
    this.routePattern = /^support$/;
  }

  private open(url: string): void {
    const call = url.startsWith('mailto:')
      ? this.app.call('composeEmail', { address: url.slice('mailto:'.length), subject: '', message: '' })
      : this.app.call('openExternalUrl', { url });
    call.catch(() => undefined);
  }

  render() {
    return html`<header>
        <h1 @click=${() => this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }))}>
          ${$l('Support')}
        </h1>
      </header>
      <ul>
        ${SUPPORT_LINKS.map(
          (link) => html`<li>
            <button @click=${() => this.open(link.url)}>
              <zb-icon name=${link.icon}></zb-icon><span class="label">${link.label}</span>
              <zb-icon class="out" name="forward"></zb-icon>
            </button>
          </li>`,
        )}
      </ul>`;
  }
}

customElements.define('zb-support', ZbSupport);

declare global {
  interface HTMLElementTagNameMap {
    'zb-support': ZbSupport;
  }
}
