// The pane beside the list while no item is selected: the account's vaults at a glance, with the lock
// and log-out actions.
import { LitElement, css, html, nothing } from 'lit';
import { lockApp, logOut } from '../../app/actions';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import type { ZbButton } from '../../elements/button/button';
import '../../elements/button/button';
import '../../elements/card/card';
import '../../elements/icon/icon';
import { vaultLabel } from './list-logic';

export class ZbItemsOverview extends StateMixin(LitElement) {
  static styles = css`
    :host {
      display: flex;
      flex-direction: column;
      height: 100%;
      min-height: 0;
      background: var(--surface-1);
      color: var(--text);
      font-family: var(--font-text);
    }
    header {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      height: 56px;
      padding: 0 var(--space-4);
      border-bottom: 1px solid var(--hairline);
      flex: none;
    }
    h1 {
      flex: 1;
      margin: 0;
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
    }
    .content {
      flex: 1;
      overflow: auto;
      padding: var(--space-6);
      background: var(--surface-2);
    }
    .summary {
      display: grid;
      grid-template-columns: repeat(auto-fit, minmax(180px, 1fr));
      gap: var(--space-4);
      max-width: 720px;
    }
    .figure {
      font-size: var(--text-xxl);
      font-weight: var(--weight-bold);
      font-variant-numeric: tabular-nums;
    }
    .caption {
      color: var(--text-secondary);
      font-size: var(--text-s);
    }
    .vaults {
      max-width: 720px;
      margin-top: var(--space-6);
    }
    h2 {
      margin: 0 0 var(--space-2);
      font-size: var(--text-s);
      font-weight: var(--weight-medium);
      color: var(--text-secondary);
      text-transform: none;
    }
    ul {
      list-style: none;
      margin: 0;
      padding: 0;
      border: 1px solid var(--border);
      border-radius: var(--radius-m);
      background: var(--surface-1);
      overflow: hidden;
    }
    li {
      display: flex;
      align-items: center;
      gap: var(--space-3);
      height: 44px;
      padding: 0 var(--space-4);
      border-top: 1px solid var(--hairline);
    }
    li:first-child {
      border-top: none;
    }
    li .name {
      flex: 1;
      min-width: 0;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    li .count {
      color: var(--text-secondary);
      font-variant-numeric: tabular-nums;
    }
    li .error {
      color: var(--negative-text);
    }
    zb-icon {
      color: var(--text-secondary);
    }
  `;

  private async lock(e: Event): Promise<void> {
    const button = e.currentTarget as ZbButton;
    button.start();
    try {
      await lockApp();
      button.success();
    } catch (err) {
      button.fail();
      throw err;
    }
  }

  render() {
    const s = this.state;
    const vaults = s?.vaults ?? [];
    return html`<header>
        <h1>${this.state?.account?.name || this.state?.account?.email || ''}</h1>
        <zb-button variant="icon" label=${$l('Lock App')} @click=${this.lock}><zb-icon name="lock"></zb-icon></zb-button>
        <zb-button variant="icon" label=${$l('Log Out')} @click=${() => logOut()}><zb-icon name="logout"></zb-icon></zb-button>
      </header>
      <div class="content">
        <div class="summary">
          <zb-card>
            <div class="figure">${vaults.length}</div>
            <div class="caption">${$l('Vaults')}</div>
          </zb-card>
          <zb-card>
            <div class="figure">${s?.counts.total ?? 0}</div>
            <div class="caption">${$l('Items')}</div>
          </zb-card>
        </div>
        ${vaults.length
          ? html`<section class="vaults">
              <h2>${$l('Vaults')}</h2>
              <ul>
                ${vaults.map(
                  (v) => html`<li>
                    <zb-icon name="vault"></zb-icon>
                    <span class="name">${vaultLabel(v) || v.name}</span>
                    ${v.error
                      ? html`<zb-icon class="error" name="error" title=${v.error.message}></zb-icon>`
                      : html`<span class="count">${v.itemCount}</span>`}
                  </li>`,
                )}
              </ul>
            </section>`
          : nothing}
      </div>`;
  }
}

customElements.define('zb-items-overview', ZbItemsOverview);

declare global {
  interface HTMLElementTagNameMap {
    'zb-items-overview': ZbItemsOverview;
  }
}
