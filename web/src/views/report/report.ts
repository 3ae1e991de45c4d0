// zb-report: the security report: per kind of finding the number of items with it and the first of them,
// over every vault, the user's own vault or one organization's vaults.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import { itemRowStyles } from '../../styles/item-row';
import { alert } from '../../dialogs/dialog-api';
import { moveFocusAmong } from '../../lib/list-keys';
import { cssColor } from '../../lib/util';
import type { ItemRow, SecurityReport } from '../../bridge/results';
import { reportDescription, reportIcon, reportTitle, vaultLabel } from '../items/list-logic';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../items/item-icon';

/** The items a section lists before "Show All". */
export const SECTION_ROWS = 5;

export class ZbReport extends StateMixin(Routing(LitElement)) {
  static properties = { report: { state: true }, scope: { state: true } };
  static styles = [
    pageStyles,
    itemRowStyles,
    css`
      header {
        gap: var(--space-2);
      }
      h1 {
        flex: 1;
      }
      .body {
        flex: 1;
        overflow-y: auto;
        padding: var(--space-4) var(--space-6) var(--space-8);
      }
      .scopes {
        display: flex;
        flex-wrap: wrap;
        gap: var(--space-2);
        margin-bottom: var(--space-4);
      }
      .scope {
        display: inline-flex;
        align-items: center;
        gap: var(--space-2);
        height: 32px;
        padding: 0 var(--space-3);
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        color: var(--text);
        font: inherit;
        cursor: pointer;
      }
      .scope[aria-pressed='true'] {
        border-color: var(--accent);
        background: var(--accent-tint);
        color: var(--accent-text);
      }
      .scope .count,
      .section-head .count {
        font-variant-numeric: tabular-nums;
        color: var(--text-secondary);
      }
      section {
        margin-bottom: var(--space-6);
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        overflow: hidden;
      }
      .section-head {
        display: flex;
        align-items: center;
        gap: var(--space-2);
        height: 44px;
        padding: 0 var(--space-2) 0 var(--space-4);
        border-bottom: 1px solid var(--hairline);
      }
      .section-head h2 {
        flex: 1;
        margin: 0;
        font-size: var(--text-s);
        font-weight: var(--weight-bold);
        letter-spacing: 0.04em;
        text-transform: uppercase;
      }
      .section-head .count.found {
        color: var(--negative-text);
        font-weight: var(--weight-bold);
      }
      .kind {
        font-size: 18px;
        color: var(--text-secondary);
      }
      .found-kind {
        color: var(--negative-text);
      }
      ul {
        list-style: none;
        margin: 0;
        padding: 0;
      }
      li + li {
        border-top: 1px solid var(--hairline);
      }
      .row {
        display: flex;
        align-items: center;
        gap: var(--space-2);
        width: 100%;
        height: 48px;
        padding: 0 var(--space-4);
        border: none;
        background: none;
        color: inherit;
        font: inherit;
        text-align: left;
        cursor: pointer;
      }
      .row:hover {
        background: var(--surface-2);
      }
      .row:focus-visible,
      .scope:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: -2px;
      }
      .row zb-item-icon {
        font-size: 18px;
        color: var(--text-secondary);
      }
      .name {
        flex: 1;
      }
      .nothing {
        padding: var(--space-3) var(--space-4);
        color: var(--text-secondary);
      }
      .more {
        display: flex;
        justify-content: center;
        padding: var(--space-2);
        border-top: 1px solid var(--hairline);
      }
      .disabled {
        display: flex;
        flex-direction: column;
        align-items: center;
        gap: var(--space-3);
        padding: var(--space-8) var(--space-6);
        text-align: center;
        color: var(--text-secondary);
      }
      .disabled zb-icon {
        font-size: 40px;
        color: var(--text-tertiary);
      }
    `,
  ];

  declare report: SecurityReport | null;
  declare scope: string;
  private lastKey = '';
  private generation = 0;

  constructor() {
    super();
    this.routePattern = /^report$/;
    this.report = null;
    this.scope = '';
  }

  handleRoute(): void {
    void this.load();
  }

  stateChanged(): void {
    super.stateChanged();
    // Findings live in the items: any change of an item or of the counts may change the report.
    const s = this.state;
    const key = s ? JSON.stringify([s.counts, s.vaults.map((v) => [v.id, v.itemsStamp]), s.orgs.map((o) => o.id), s.locked]) : '';
    if (key !== this.lastKey) {
      this.lastKey = key;
      if (this.active) void this.load();
    }
  }

  private async load(): Promise<void> {
    if (!this.state || this.state.locked || !this.state.loggedIn) {
      this.report = null;
      return;
    }
    const generation = ++this.generation;
    try {
      const report = await this.app.call('securityReport', { scope: this.scope });
      if (generation === this.generation) this.report = report;
    } catch {
      if (generation === this.generation) this.report = null;
    }
  }

  private chooseScope(key: string): void {
    this.scope = key;
    void this.load();
  }

  private showDescription(type: string): void {
    void alert(reportDescription(type), { title: reportTitle(type) });
  }

  private renderRow(row: ItemRow) {
    const tag = row.tags[0];
    const color = tag ? cssColor(this.state?.tags.find((t) => t.name === tag)?.color) : null;
    const vault = this.state?.vaults.find((v) => v.id === row.vaultId);
    return html`<li>
      <button class="row" @click=${() => this.go(`items/${row.id}`, {})}>
        <zb-item-icon .icon=${row.icon} .types=${row.fields.map((f) => f.type)} .url=${row.url ?? ''}></zb-item-icon>
        <span class="vault">${vault ? vaultLabel(vault) : row.vaultName}</span>
        <span class="name">${row.name || $l('New Item')}</span>
        ${tag ? html`<span class="chip" style=${color ? `--tag-color: ${color}` : ''}><zb-icon name="tag"></zb-icon>${tag}</span>` : nothing}
      </button>
    </li>`;
  }

  private renderSection(section: SecurityReport['sections'][number]) {
    const { type, count, rows } = section;
    return html`<section aria-label=${reportTitle(type)}>
      <div class="section-head">
        <zb-icon class="kind ${count ? 'found-kind' : ''}" name=${reportIcon(type)}></zb-icon>
        <h2>${reportTitle(type)}</h2>
        <span class="count ${count ? 'found' : ''}">${count}</span>
        <zb-button variant="icon" class="info" label=${$l('Info')} @click=${() => this.showDescription(type)}>
          <zb-icon name="info-round"></zb-icon>
        </zb-button>
      </div>
      ${rows.length
        ? html`<ul @keydown=${(e: KeyboardEvent) => this.onRowsKeydown(e)}>${rows.slice(0, SECTION_ROWS).map((r) => this.renderRow(r))}</ul>`
        : html`<div class="nothing">${$l('Nothing Found')}</div>`}
      ${count > SECTION_ROWS
        ? html`<div class="more">
            <zb-button @click=${() => this.go('items', { report: type })}>${$l('Show All')}</zb-button>
          </div>`
        : nothing}
    </section>`;
  }

  private onRowsKeydown(e: KeyboardEvent): void {
    const list = e.currentTarget as HTMLElement;
    moveFocusAmong([...list.querySelectorAll<HTMLElement>('.row')], (e.target as HTMLElement).closest('.row'), e);
  }

  private renderScopes() {
    const report = this.report!;
    if (!this.state?.orgs.length) return nothing;
    return html`<div class="scopes" role="group" aria-label=${$l('Vaults')}>
      ${report.scopes.map(
        (s) => html`<button class="scope" aria-pressed=${s.key === this.scope ? 'true' : 'false'} @click=${() => this.chooseScope(s.key)}>
          <span>${s.key === '' ? $l('All Vaults') : s.key === 'main' ? $l('My Vault') : s.name}</span>
          <span class="count">${s.count}</span>
        </button>`,
      )}
    </div>`;
  }

  render() {
    if (!this.state?.account) return nothing;
    const report = this.report;
    const enabled = report?.sections.filter((s) => s.enabled) ?? [];
    return html`<header>
        <h1 @click=${() => this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }))}>${$l('Security Report')}</h1>
        <zb-button variant="icon" class="settings" label=${$l('Settings')} @click=${() => this.go('settings/security')}>
          <zb-icon name="settings"></zb-icon>
        </zb-button>
      </header>
      <div class="body">
        ${report
          ? html`${this.renderScopes()}
            ${enabled.length
              ? enabled.map((s) => this.renderSection(s))
              : html`<div class="disabled">
                  <zb-icon name="report"></zb-icon>
                  <p>${$l('All Security Reports have been disabled.')}</p>
                  <zb-button variant="primary" @click=${() => this.go('settings/security')}>${$l('Enable In Settings')}</zb-button>
                </div>`}`
          : nothing}
      </div>`;
  }
}

customElements.define('zb-report', ZbReport);

declare global {
  interface HTMLElementTagNameMap {
    'zb-report': ZbReport;
  }
}
