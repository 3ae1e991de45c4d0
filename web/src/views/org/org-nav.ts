// zb-org-nav: the header of every organization page: the organization's name in small print above the
// page's label and icon; a tap toggles the menu. Page actions go into its slot.
import { LitElement, css, html } from 'lit';
import type { IconName } from '../../elements/icon/icons';
import { $l } from '../../i18n/i18n';
import type { OrgPage } from './org-logic';
import '../../elements/icon/icon';

export const ORG_PAGE_LABELS: Record<OrgPage, { label: () => string; icon: IconName }> = {
  dashboard: { label: () => $l('Dashboard'), icon: 'org' },
  members: { label: () => $l('Members'), icon: 'user' },
  groups: { label: () => $l('Groups'), icon: 'users' },
  vaults: { label: () => $l('Vaults'), icon: 'vaults' },
  settings: { label: () => $l('Settings'), icon: 'settings' },
  invites: { label: () => $l('Invites'), icon: 'invite' },
};

export class ZbOrgNav extends LitElement {
  static properties = { orgName: { type: String }, page: { type: String } };
  static styles = css`
    :host {
      flex: none;
      display: flex;
      align-items: center;
      gap: var(--space-2);
      height: 56px;
      padding: 0 var(--space-3) 0 var(--space-4);
      border-bottom: 1px solid var(--hairline);
    }
    button.title {
      flex: 1;
      min-width: 0;
      display: flex;
      align-items: center;
      gap: var(--space-2);
      padding: 0;
      border: none;
      background: none;
      color: var(--text);
      font: inherit;
      text-align: left;
      cursor: pointer;
    }
    button.title:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    .labels {
      display: flex;
      flex-direction: column;
      min-width: 0;
    }
    .org {
      font-size: var(--text-xs);
      color: var(--text-secondary);
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .page {
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
      line-height: 1.2;
    }
    ::slotted(*) {
      flex: none;
    }
  `;

  declare orgName: string;
  declare page: OrgPage;

  constructor() {
    super();
    this.orgName = '';
    this.page = 'dashboard';
  }

  render() {
    const page = ORG_PAGE_LABELS[this.page] ?? ORG_PAGE_LABELS.dashboard;
    return html`<button class="title" @click=${() => this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }))}>
        <zb-icon name=${page.icon}></zb-icon>
        <span class="labels"><span class="org">${this.orgName}</span><span class="page">${page.label()}</span></span>
      </button>
      <slot></slot>`;
  }
}

customElements.define('zb-org-nav', ZbOrgNav);

declare global {
  interface HTMLElementTagNameMap {
    'zb-org-nav': ZbOrgNav;
  }
}
