// zb-org-view: an organization's pages for its admins (routes orgs/<org id>/<page>[/<entry>]): the
// dashboard, members, groups, vaults, invitations and settings, each list beside its editor. The
// organization is read from the App on every navigation and whenever its revision changes.
import { LitElement, css, html, nothing } from 'lit';
import { Err } from '../../bridge/err';
import type { OrgDetail } from '../../bridge/results';
import { ZbCreateInvitesDialog } from '../../dialogs/create-invites-dialog';
import { alert, dialogOf } from '../../dialogs/dialog-api';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import type { ZbPopoverMenu } from '../../elements/popover-menu/popover-menu';
import { emailToSegment, filterMembers, orgRoute, segmentToEmail, sortedGroups, type OrgPage } from './org-logic';
import { groupRow, inviteRow, memberRow, vaultRow } from './org-parts';
import { moveFocusAmong } from '../../lib/list-keys';
import { orgStyles } from './org.styles';
import type { ZbGroupView } from './group-view';
import type { ZbMemberView } from './member-view';
import type { ZbVaultView } from './vault-view';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/popover-menu/popover-menu';
import '../../elements/spinner/spinner';
import './org-nav';
import './org-dashboard';
import './member-view';
import './group-view';
import './vault-view';
import './invite-view';
import './org-settings';

export class ZbOrgView extends StateMixin(Routing(LitElement)) {
  static properties = {
    orgId: { state: true },
    page: { state: true },
    entry: { state: true },
    org: { state: true },
    navId: { state: true },
    search: { state: true },
    searching: { state: true },
    loadError: { state: true },
  };
  static styles = [
    pageStyles,
    orgStyles,
    css`
      :host {
        display: flex;
      }
      .content {
        flex: 1;
        min-height: 0;
        overflow-y: auto;
      }
      .content.split-host {
        overflow: hidden;
      }
      .search {
        flex: 1;
        min-width: 0;
        height: 36px;
        padding: 0 var(--space-3);
        border: 1px solid var(--border);
        border-radius: var(--radius-s);
        background: var(--surface-2);
        color: var(--text);
        font: inherit;
      }
      .loading {
        display: flex;
        justify-content: center;
        padding: var(--space-8);
      }
    `,
  ];

  declare orgId: string;
  declare page: OrgPage;
  /** The entry the page's editor shows (decoded: e-mail, group name, vault id, invitation id), '' for none. */
  declare entry: string;
  declare org: OrgDetail | null;
  declare navId: number;
  declare search: string;
  declare searching: boolean;
  declare loadError: string;
  private loadingFor = '';

  constructor() {
    super();
    this.routePattern = /^orgs\/([^/]+)(?:\/(\w+))?(?:\/([^/]+))?$/;
    this.orgId = '';
    this.page = 'dashboard';
    this.entry = '';
    this.org = null;
    this.navId = 0;
    this.search = '';
    this.searching = false;
    this.loadError = '';
    this.addEventListener('org-changed', () => void this.load());
    this.addEventListener('invite-members', () => void this.invite());
  }

  handleRoute(captures: string[]): void {
    const [orgId] = captures;
    if (this.state?.orgs.some((o) => o.id === orgId)) {
      this.applyRoute(captures, this.state.orgs.find((o) => o.id === orgId));
      return;
    }
    // Not (yet) in the page's state, as right after creating it: the App decides.
    this.app.call('orgDetail', { orgId }).then(
      (org) => this.applyRoute(captures, org),
      () => this.applyRoute(captures, undefined),
    );
  }

  private applyRoute([orgId, page, entry]: string[], summary: { isAdmin: boolean; isOwner: boolean } | undefined): void {
    const route = orgRoute(summary, orgId, page);
    if ('redirect' in route) {
      this.redirect(route.redirect);
      return;
    }
    if (orgId !== this.orgId || route.page !== this.page) {
      this.search = '';
      this.searching = false;
    }
    if (orgId !== this.orgId) this.org = null;
    this.orgId = orgId;
    this.page = route.page;
    this.entry = !entry ? '' : route.page === 'members' ? segmentToEmail(entry) : route.page === 'groups' ? safeDecode(entry) : entry;
    this.navId++;
    void this.load();
  }

  stateChanged(): void {
    super.stateChanged();
    if (!this.active || !this.orgId) return;
    const summary = this.state?.orgs.find((o) => o.id === this.orgId);
    if (!summary) return;
    if (this.org && summary.revision !== undefined && summary.revision !== this.org.revision) void this.load();
  }

  /** Reads the organization as its views show it. */
  async load(): Promise<void> {
    const id = this.orgId;
    if (!id) return;
    this.loadingFor = id;
    try {
      const org = await this.app.call('orgDetail', { orgId: id });
      if (this.orgId === id) {
        this.org = org;
        this.loadError = '';
      }
    } catch (e) {
      if (this.orgId === id) this.loadError = Err.from(e).message;
    } finally {
      if (this.loadingFor === id) this.loadingFor = '';
    }
  }

  private get editor(): (ZbMemberView | ZbGroupView | ZbVaultView) | null {
    return this.renderRoot?.querySelector('zb-member-view, zb-group-view, zb-vault-view') ?? null;
  }

  get hasChanges(): boolean {
    return !!this.editor?.hasChanges;
  }

  set hasChanges(_value: boolean) {
    // Derived from the open editor.
  }

  clearChanges(): void {
    this.editor?.reset();
  }

  /** The invite dialog; one invitation opens, several are counted. */
  async invite(): Promise<void> {
    const org = this.org;
    if (!org?.isOwner) return;
    const invites = await dialogOf(ZbCreateInvitesDialog).show({ orgId: org.id });
    if (!invites?.length) return;
    await this.load();
    if (invites.length === 1) this.go(`orgs/${org.id}/invites/${invites[0].id}`, {});
    else await alert($l('Successfully created {0} invites!', invites.length), { type: 'success' });
  }

  private open(path: string, current: boolean): void {
    this.go(current ? `orgs/${this.orgId}/${this.page}` : `orgs/${this.orgId}/${path}`, {});
  }

  private renderSearch() {
    if (!this.searching)
      return html`<zb-button variant="icon" class="search-button" label=${$l('Search...')} @click=${() => {
        this.searching = true;
        void this.updateComplete.then(() => this.renderRoot.querySelector<HTMLInputElement>('input.search')?.focus());
      }}><zb-icon name="search"></zb-icon></zb-button>`;
    return html`<input class="search" placeholder=${$l('Search...')} aria-label=${$l('Search...')} .value=${this.search}
        @input=${(e: Event) => (this.search = (e.target as HTMLInputElement).value)} />
      <zb-button variant="icon" class="cancel-search" label=${$l('Cancel')} @click=${() => {
        this.search = '';
        this.searching = false;
      }}><zb-icon name="close"></zb-icon></zb-button>`;
  }

  private renderActions(org: OrgDetail) {
    const add = (label: string, run: () => void, cls = 'add') =>
      html`<zb-button variant="icon" class=${cls} label=${label} @click=${run}><zb-icon name="add"></zb-icon></zb-button>`;
    switch (this.page) {
      case 'dashboard': {
        const entries = [
          ...(org.isOwner ? [{ label: $l('New Member'), icon: 'user' as const, run: () => void this.invite() }] : []),
          { label: $l('New Group'), icon: 'users' as const, run: () => this.go(`orgs/${org.id}/groups/new`, {}) },
          { label: $l('New Vault'), icon: 'vault' as const, run: () => this.go(`orgs/${org.id}/vaults/new`, {}) },
        ];
        return html`<span class="anchor">
            <zb-button variant="icon" class="add-menu" label=${$l('Add')}
              @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu | null)?.toggle()}><zb-icon name="add"></zb-icon></zb-button>
            <zb-popover-menu .entries=${entries} @select=${(e: CustomEvent<{ index: number }>) => entries[e.detail.index]?.run()}></zb-popover-menu>
          </span>
          ${org.isOwner
            ? html`<zb-button variant="icon" class="settings" label=${$l('Settings')} @click=${() => this.go(`orgs/${org.id}/settings`, {})}><zb-icon name="settings"></zb-icon></zb-button>`
            : nothing}`;
      }
      case 'members':
      case 'invites':
        return html`${this.renderSearch()}${org.isOwner ? add($l('Invite New Members'), () => void this.invite(), 'invite') : nothing}`;
      case 'groups':
        return org.isAdmin ? add($l('New Group'), () => this.go(`orgs/${org.id}/groups/new`, {})) : nothing;
      case 'vaults':
        return org.isAdmin ? add($l('New Vault'), () => this.go(`orgs/${org.id}/vaults/new`, {})) : nothing;
      default:
        return nothing;
    }
  }

  private split(list: unknown, editor: unknown) {
    return html`<div class="split ${this.entry ? 'selected' : ''}">
      <div class="list-pane" @keydown=${this.onListKeydown}>${list}</div>
      <div class="editor-pane">${editor}</div>
    </div>`;
  }

  private renderPage(org: OrgDetail) {
    switch (this.page) {
      case 'dashboard':
        return html`<zb-org-dashboard .org=${org}></zb-org-dashboard>`;
      case 'settings':
        return html`<zb-org-settings .org=${org}></zb-org-settings>`;
      case 'members': {
        const members = filterMembers(org.members, this.search);
        return this.split(
          html`<ul class="rows" aria-label=${$l('Members')}>
            ${members.map((m) => memberRow(m, () => this.open(`members/${emailToSegment(m.email)}`, m.email === this.entry), m.email === this.entry))}
          </ul>`,
          html`<zb-member-view .org=${org} email=${this.entry} .navId=${this.navId}></zb-member-view>`,
        );
      }
      case 'groups':
        return this.split(
          org.groups.length
            ? html`<ul class="rows" aria-label=${$l('Groups')}>
                ${sortedGroups(org.groups).map((g) => groupRow(g, () => this.open(`groups/${encodeURIComponent(g.name)}`, g.name === this.entry), g.name === this.entry))}
              </ul>`
            : html`<p class="empty">${$l('This organization does not have any groups yet.')}</p>`,
          html`<zb-group-view .org=${org} groupName=${this.entry} .navId=${this.navId}></zb-group-view>`,
        );
      case 'vaults':
        return this.split(
          org.vaults.length
            ? html`<ul class="rows" aria-label=${$l('Vaults')}>
                ${org.vaults.map((v) => vaultRow(v, () => this.open(`vaults/${v.id}`, v.id === this.entry), v.id === this.entry))}
              </ul>`
            : html`<p class="empty">${$l('This organization does not have any vaults yet.')}</p>`,
          html`<zb-vault-view .org=${org} vaultId=${this.entry} .navId=${this.navId}></zb-vault-view>`,
        );
      case 'invites': {
        const text = this.search.trim().toLowerCase();
        const invites = org.invites.filter((i) => !text || i.email.toLowerCase().includes(text));
        return this.split(
          html`<ul class="rows" aria-label=${$l('Invites')}>
            ${invites.map((i) => inviteRow(i, () => this.open(`invites/${i.id}`, i.id === this.entry), i.id === this.entry))}
          </ul>`,
          html`<zb-invite-view .org=${org} inviteId=${this.entry}></zb-invite-view>`,
        );
      }
    }
  }

  /** Arrow Up and Down move between the rows of the list pane (wrapping); Enter and Space open one. */
  private onListKeydown = (e: KeyboardEvent): void => {
    const pane = e.currentTarget as HTMLElement;
    const rows = [...pane.querySelectorAll<HTMLElement>('button.row')];
    moveFocusAmong(rows, this.renderRoot instanceof ShadowRoot ? this.renderRoot.activeElement : null, e);
  };

  render() {
    const org = this.org;
    const summary = this.state?.orgs.find((o) => o.id === this.orgId);
    const splitPage = ['members', 'groups', 'vaults', 'invites'].includes(this.page);
    return html`<zb-org-nav orgName=${org?.name ?? summary?.name ?? ''} page=${this.page}>${org ? this.renderActions(org) : nothing}</zb-org-nav>
      <div class="content ${splitPage ? 'split-host' : ''}">
        ${org
          ? this.renderPage(org)
          : this.loadError
            ? html`<p class="empty">${this.loadError}</p>`
            : html`<div class="loading"><zb-spinner></zb-spinner></div>`}
      </div>`;
  }
}

function safeDecode(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

customElements.define('zb-org-view', ZbOrgView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-org-view': ZbOrgView;
  }
}
