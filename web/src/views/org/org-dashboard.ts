// The dashboard of an organization: its invitations (owners), members, groups and vaults, the first five
// of each with a way to all of them.
import { LitElement, css, html, nothing, type TemplateResult } from 'lit';
import { router } from '../../app/globals';
import type { OrgDetail } from '../../bridge/results';
import { $l } from '../../i18n/i18n';
import { emailToSegment } from './org-logic';
import { groupRow, inviteRow, memberRow, vaultRow } from './org-parts';
import { orgStyles } from './org.styles';
import '../../elements/button/button';

/** Rows a dashboard section shows before "Show All". */
const FIRST = 5;

export class ZbOrgDashboard extends LitElement {
  static properties = { org: { attribute: false } };
  static styles = [
    orgStyles,
    css`
      .body {
        display: grid;
        grid-template-columns: repeat(auto-fill, minmax(340px, 1fr));
        gap: var(--space-4);
        align-items: start;
      }
      section {
        margin: 0;
      }
      ul.rows {
        padding: 0;
      }
      .show-all {
        display: block;
        margin-top: var(--space-2);
      }
      .none {
        display: flex;
        flex-direction: column;
        align-items: flex-start;
        gap: var(--space-2);
        color: var(--text-secondary);
      }
    `,
  ];

  declare org: OrgDetail | null;

  constructor() {
    super();
    this.org = null;
  }

  private go(path: string): void {
    router.go(`orgs/${this.org!.id}/${path}`, {});
  }

  /** Asks the organization view to open the invite dialog. */
  private invite(): void {
    this.dispatchEvent(new CustomEvent('invite-members', { bubbles: true, composed: true }));
  }

  private section(cls: string, title: string, count: number, add: (() => void) | null, rows: TemplateResult[], all: string, empty?: TemplateResult) {
    return html`<section class=${cls}>
      <h2>${title} <span class="count">${count}</span>
        ${add ? html`<zb-button variant="icon" class="add" label=${title} @click=${add}><zb-icon name="add"></zb-icon></zb-button>` : nothing}
      </h2>
      ${count ? html`<ul class="rows">${rows.slice(0, FIRST)}</ul>` : (empty ?? nothing)}
      ${count > FIRST ? html`<zb-button class="show-all" @click=${() => this.go(all)}>${$l('Show All')}</zb-button>` : nothing}
    </section>`;
  }

  render() {
    const org = this.org;
    if (!org) return nothing;
    const open = (path: string) => () => this.go(path);
    return html`<div class="body">
      ${org.isOwner && org.invites.length
        ? this.section('invites', $l('Invites'), org.invites.length, () => this.invite(),
            org.invites.map((i) => inviteRow(i, open(`invites/${i.id}`))), 'invites')
        : nothing}
      ${this.section('members', $l('Members'), org.members.length, org.isOwner ? () => this.invite() : null,
        org.members.map((m) => memberRow(m, open(`members/${emailToSegment(m.email)}`))), 'members')}
      ${this.section('groups', $l('Groups'), org.groups.length, open('groups/new'),
        org.groups.map((g) => groupRow(g, open(`groups/${encodeURIComponent(g.name)}`))), 'groups',
        html`<div class="none">${$l('This organization does not have any groups yet.')}
          <zb-button class="create-group" @click=${open('groups/new')}>${$l('Create Group')}</zb-button></div>`)}
      ${this.section('vaults', $l('Vaults'), org.vaults.length, open('vaults/new'),
        org.vaults.map((v) => vaultRow(v, open(`vaults/${v.id}`))), 'vaults',
        html`<div class="none">${$l('This organization does not have any vaults yet.')}
          <zb-button class="create-vault" @click=${open('vaults/new')}>${$l('Create Vault')}</zb-button></div>`)}
    </div>`;
  }
}

customElements.define('zb-org-dashboard', ZbOrgDashboard);

declare global {
  interface HTMLElementTagNameMap {
    'zb-org-dashboard': ZbOrgDashboard;
  }
}
