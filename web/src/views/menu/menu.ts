// The navigation menu beside the main views: filters with their counts, vaults, tags, organizations,
// invitations and tools, with the lock, theme and sync buttons at its foot.
import { LitElement, html, nothing, type TemplateResult } from 'lit';
import { lockApp } from '../../app/actions';
import { alert } from '../../dialogs/dialog-api';
import { $l } from '../../i18n/i18n';
import { cssColor, formatDateFromNow } from '../../lib/util';
import { moveFocusAmong, rove } from '../../lib/list-keys';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';
import { listedTags, nextTheme, selectionFor, vaultErrorMessage, VERSION, type MenuSelection } from './menu-logic';
import { menuStyles } from './menu.styles';

interface EntryOptions {
  key: string;
  label: string;
  icon?: IconName;
  count?: number | TemplateResult | typeof nothing;
  color?: string | null;
  sub?: boolean;
  path: string;
  params?: Params;
  expandable?: string;
  settings?: { path: string; label: string };
  negativeCount?: boolean;
}

export class ZbMenu extends StateMixin(Routing(LitElement)) {
  static styles = menuStyles;
  static properties = { selection: { state: true } };

  declare selection: MenuSelection;

  constructor() {
    super();
    this.routePattern = /^(.*)$/;
    this.selection = { selected: '', expanded: new Set() };
  }

  handleRoute(_captures: string[], params: Params, path: string): void {
    this.selection = selectionFor(path, params, this.state);
  }

  private navigate(path: string, params: Params = {}): void {
    this.go(path, params);
    this.closeOverlay();
  }

  private closeOverlay(): void {
    this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true, detail: { close: true } }));
  }

  private toggle(name: string): void {
    const expanded = new Set(this.selection.expanded);
    if (expanded.has(name)) expanded.delete(name);
    else expanded.add(name);
    this.selection = { ...this.selection, expanded };
  }

  private async lock(): Promise<void> {
    this.closeOverlay();
    await lockApp();
  }

  private cycleTheme(): void {
    const theme = nextTheme(this.state?.settings.theme ?? 'auto');
    void this.app.call('setSettings', { theme });
  }

  private synchronize(): void {
    void this.app.call('synchronize', {});
  }

  private showVaultError(e: Event, error: { code: string; message: string }): void {
    e.stopPropagation();
    const { title, message } = vaultErrorMessage(error);
    void alert(message, { title, type: 'warning' });
  }

  private vaultCount(vault: { itemCount: number; error?: { code: string; message: string } }) {
    if (!vault.error) return vault.itemCount;
    const error = vault.error;
    return html`<button class="error-button" aria-label=${$l('Sync Failed')} title=${$l('Sync Failed')}
      @click=${(e: Event) => this.showVaultError(e, error)}>
      <zb-icon name="error"></zb-icon>
    </button>`;
  }

  private entry(o: EntryOptions): TemplateResult {
    const selected = this.selection.selected === o.key;
    const expanded = o.expandable ? this.selection.expanded.has(o.expandable) : false;
    const activate = () => (o.expandable ? this.toggle(o.expandable) : this.navigate(o.path, o.params));
    return html`<li class="entry ${o.sub ? 'sub' : ''} ${selected ? 'selected' : ''}">
      <div
        class="row"
        role=${o.expandable ? 'button' : 'link'}
        tabindex="0"
        aria-current=${selected ? 'page' : nothing}
        aria-expanded=${o.expandable ? String(expanded) : nothing}
        @click=${activate}
        @keydown=${(e: KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            activate();
          }
        }}
      >
        ${o.expandable
          ? html`<zb-icon class="caret" name=${expanded ? 'collapse' : 'expand'}></zb-icon>`
          : o.color !== undefined
            ? html`<span class="dot" style=${cssColor(o.color) ? `--tag-color: ${cssColor(o.color)}` : ''}></span>`
            : html`<zb-icon name=${o.icon ?? 'vault'}></zb-icon>`}
        <span class="label">${o.label}</span>
        ${o.count === undefined || o.count === nothing || typeof o.count !== 'number'
          ? nothing
          : html`<span class="count ${o.negativeCount ? 'negative' : ''}">${o.count}</span>`}
      </div>
      ${typeof o.count === 'object' ? o.count : nothing}
      ${o.settings
          ? html`<button class="settings" aria-label=${o.settings.label} title=${o.settings.label}
              @click=${(e: Event) => {
                e.stopPropagation();
                this.navigate(o.settings!.path);
              }}>
              <zb-icon name="settings"></zb-icon>
            </button>`
          : nothing}
    </li>`;
  }

  private renderVaultsAndItems(): TemplateResult {
    const s = this.state!;
    const counts = s.counts;
    const mainVault = s.account?.mainVault ? s.vaults.find((v) => v.id === s.account!.mainVault) : undefined;
    const tags = listedTags(s.tags);
    const tagsOpen = this.selection.expanded.has('tags');
    return html`<h2>${$l('Vaults & Items')}</h2>
      <ul>
        ${this.entry({ key: 'items', label: $l('All Vaults'), icon: 'vaults', count: counts.total, path: 'items' })}
        ${this.entry({ key: 'recent', label: $l('Recently Used'), icon: 'time', count: counts.recent, path: 'items', params: { recent: 'true' } })}
        ${this.entry({ key: 'favorites', label: $l('Favorites'), icon: 'favorite', count: counts.favorites, path: 'items', params: { favorites: 'true' } })}
        ${this.entry({ key: 'attachments', label: $l('Attachments'), icon: 'attachment', count: counts.attachments, path: 'items', params: { attachments: 'true' } })}
        ${mainVault
          ? this.entry({ key: `vault/${mainVault.id}`, label: $l('My Vault'), icon: 'vault', count: this.vaultCount(mainVault), path: 'items', params: { vault: mainVault.id } })
          : nothing}
        ${s.orgs.map((org) => {
          const open = this.selection.expanded.has(`org-vaults/${org.id}`);
          const vaults = s.vaults.filter((v) => v.orgId === org.id);
          return html`${this.entry({
              key: `org/${org.id}`,
              label: org.name,
              path: '',
              expandable: `org-vaults/${org.id}`,
              settings: org.isAdmin ? { path: `orgs/${org.id}`, label: $l('Settings') } : undefined,
            })}
            ${open
              ? html`${vaults.map((v) =>
                  this.entry({ key: `vault/${v.id}`, label: v.name, icon: 'vault', sub: true, count: this.vaultCount(v), path: 'items', params: { vault: v.id } }),
                )}
                ${org.isAdmin
                  ? this.entry({ key: `orgs/${org.id}/vaults/new`, label: $l('New Vault'), icon: 'add', sub: true, path: `orgs/${org.id}/vaults/new` })
                  : nothing}`
              : nothing}`;
        })}
        ${this.entry({ key: 'tags-list', label: $l('Tags'), path: '', expandable: 'tags', settings: { path: 'settings/tags', label: $l('Manage Tags') } })}
        ${tagsOpen
          ? html`${tags.map((t) =>
              this.entry({ key: `tag/${t.name}`, label: t.name, color: t.color, sub: true, count: t.count, path: 'items', params: { tag: t.name } }),
            )}
            ${this.entry({ key: 'settings/tags', label: $l('Manage Tags'), icon: 'tags', sub: true, path: 'settings/tags' })}`
          : nothing}
      </ul>`;
  }

  private renderOrgs(): TemplateResult {
    const s = this.state!;
    const pages: [string, string, boolean][] = [
      ['dashboard', $l('Dashboard'), false],
      ['members', $l('Members'), false],
      ['groups', $l('Groups'), false],
      ['vaults', $l('Vaults'), false],
      ['settings', $l('Settings'), true],
      ['invites', $l('Invites'), true],
    ];
    return html`<h2>${$l('Orgs & Teams')}</h2>
      <ul>
        ${s.orgs
          .filter((org) => org.isAdmin)
          .map((org) => {
            const open = this.selection.expanded.has(`org-manage/${org.id}`);
            return html`${this.entry({ key: `org-manage/${org.id}`, label: org.name, path: '', expandable: `org-manage/${org.id}` })}
              ${open
                ? pages
                    .filter(([, , ownersOnly]) => !ownersOnly || org.isOwner)
                    .map(([page, label]) =>
                      this.entry({ key: `orgs/${org.id}/${page}`, label, icon: 'org', sub: true, path: `orgs/${org.id}/${page}` }),
                    )
                : nothing}`;
          })}
        <li class="entry">
          <div class="row" role="button" tabindex="0"
            @click=${() => this.dispatchEvent(new CustomEvent('create-org', { bubbles: true, composed: true }))}
            @keydown=${(e: KeyboardEvent) => {
              if (e.key === 'Enter') this.dispatchEvent(new CustomEvent('create-org', { bubbles: true, composed: true }));
            }}>
            <zb-icon name="add"></zb-icon><span class="label">${$l('New Organization')}</span>
          </div>
        </li>
      </ul>`;
  }

  private renderInvites() {
    const invites = this.state!.invites ?? [];
    if (!invites.length) return nothing;
    return html`<h2>${$l('Invites')}</h2>
      <ul>
        ${invites.map((inv) =>
          this.entry({ key: `invite/${inv.orgId}/${inv.id}`, label: inv.orgName, icon: 'invite', path: `invite/${inv.orgId}/${inv.id}` }),
        )}
      </ul>`;
  }

  private renderMore(): TemplateResult {
    const report = this.state!.counts.report;
    return html`<h2>${$l('More')}</h2>
      <ul>
        ${this.entry({ key: 'report', label: $l('Security Report'), icon: 'report', count: report > 0 ? report : nothing, negativeCount: true, path: 'report' })}
        ${this.entry({ key: 'generator', label: $l('Password Generator'), icon: 'generator', path: 'generator' })}
        ${this.entry({ key: 'settings', label: $l('Settings'), icon: 'settings', path: 'settings' })}
        ${this.entry({ key: 'support', label: $l('Support'), icon: 'support', path: 'support' })}
      </ul>`;
  }

  /** The entry that last had the focus: the one Tab reaches (the first entry before any). */
  private focusedEntry: HTMLElement | null = null;

  private entries(): HTMLElement[] {
    return [...this.renderRoot.querySelectorAll<HTMLElement>('.scroller .row')];
  }

  protected updated(): void {
    rove(this.entries(), this.focusedEntry);
  }

  private onEntriesKeydown(e: KeyboardEvent): void {
    const active = this.renderRoot instanceof ShadowRoot ? this.renderRoot.activeElement : null;
    moveFocusAmong(this.entries(), active?.closest('.row') ?? null, e);
  }

  private onEntryFocus(e: FocusEvent): void {
    const row = (e.target as HTMLElement).closest<HTMLElement>('.row');
    if (!row) return;
    this.focusedEntry = row;
    rove(this.entries(), row);
  }

  render() {
    const s = this.state;
    if (!s || s.locked || !s.loggedIn) return nothing;
    const themeLabel = { auto: $l('Auto'), dark: $l('Dark'), light: $l('Light') }[s.settings.theme];
    const lastSync = s.lastSync ? formatDateFromNow(s.lastSync) : $l('Never');
    return html`<nav aria-label=${$l('Menu')}>
        <div class="head">
          <svg viewBox="0 0 48 48" width="28" height="28" aria-hidden="true">
            <rect x="4" y="4" width="40" height="40" rx="12" fill="var(--accent)"></rect>
            <circle cx="24" cy="20" r="6" fill="var(--accent-contrast)"></circle>
            <path d="M21.5 24 h5 l1.5 11 h-8 z" fill="var(--accent-contrast)"></path>
          </svg>
          <span class="name">Quorvane</span>
          <span class="version">v${VERSION}</span>
        </div>
        <div class="scroller" @keydown=${this.onEntriesKeydown} @focusin=${this.onEntryFocus}>
          ${this.renderVaultsAndItems()} ${this.renderOrgs()} ${this.renderInvites()} ${this.renderMore()}
        </div>
        <div class="foot">
          <button id="lock" aria-label=${$l('Lock App')} title=${$l('Lock App')} @click=${() => this.lock()}>
            <zb-icon name="lock"></zb-icon>
          </button>
          <button id="theme" aria-label=${`${$l('Theme:')} ${themeLabel}`} title=${`${$l('Theme:')} ${themeLabel}`}
            @click=${() => this.cycleTheme()}>
            <zb-icon name="theme"></zb-icon>
          </button>
          <button id="sync" class=${s.syncing ? 'syncing' : ''} aria-label=${`${$l('Last Sync:')} ${lastSync}`}
            title=${`${$l('Last Sync:')} ${lastSync}`} aria-busy=${s.syncing ? 'true' : 'false'}
            ?disabled=${s.syncing} @click=${() => this.synchronize()}>
            <zb-icon name="sync"></zb-icon>
          </button>
        </div>
      </nav>`;
  }
}

customElements.define('zb-menu', ZbMenu);

declare global {
  interface HTMLElementTagNameMap {
    'zb-menu': ZbMenu;
  }
}
