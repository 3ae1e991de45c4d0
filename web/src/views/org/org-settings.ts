// The settings page of an organization (its owner's): directory sync, key rotation, renaming, deleting.
import { LitElement, css, html, nothing } from 'lit';
import { router } from '../../app/globals';
import { Err } from '../../bridge/err';
import type { OrgDetail } from '../../bridge/results';
import { alert, confirm, prompt } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { setClipboard } from '../../lib/clipboard';
import { StateMixin } from '../../mixins/state';
import { showFailure } from './org-parts';
import { orgStyles } from './org.styles';
import '../../elements/checkbox/checkbox';

const FAILED = 'Something went wrong. Please try again later!';

export class ZbOrgSettings extends StateMixin(LitElement) {
  static properties = { org: { attribute: false } };
  static styles = [
    orgStyles,
    css`
      .body {
        max-width: 720px;
      }
      .line {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        min-height: 40px;
      }
      .copy {
        display: flex;
        flex-direction: column;
        align-items: stretch;
        gap: 2px;
        width: 100%;
        margin-top: var(--space-2);
        padding: var(--space-2) var(--space-3);
        border: 1px solid var(--border);
        border-radius: var(--radius-s);
        background: var(--surface-2);
        color: var(--text);
        font: inherit;
        text-align: left;
        cursor: pointer;
      }
      .copy .label {
        font-size: var(--text-s);
        color: var(--text-secondary);
      }
      .copy .value {
        font-family: var(--font-mono);
        font-size: var(--text-s);
        overflow-wrap: anywhere;
      }
      section zb-button {
        margin-top: var(--space-2);
      }
    `,
  ];

  declare org: OrgDetail | null;

  constructor() {
    super();
    this.org = null;
  }

  private changed(): void {
    this.dispatchEvent(new CustomEvent('org-changed', { bubbles: true, composed: true }));
  }

  private async toggleSync(box: HTMLInputElement): Promise<void> {
    const org = this.org;
    if (!org) return;
    const enable = box.checked;
    // The box shows what is stored until the change is confirmed and done.
    box.checked = !enable;
    const yes = enable
      ? await confirm(
          $l('Do you want to enable Directory Sync via SCIM for this organization? You will be given a unique URL to provide to your Active Directory or LDAP server for synchronizing and provisioning members.'),
          $l('Confirm'),
        )
      : await confirm($l('Do you want to disable Directory Sync? Your members will no longer be automatically synchronized and provisioned.'));
    if (!yes) return;
    try {
      await this.app.call('setDirectorySync', { orgId: org.id, enabled: enable });
      this.changed();
    } catch (e) {
      await showFailure(e, $l(FAILED));
    }
  }

  private async rotate(button: ZbButton): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm(
      $l("Do you want to rotate this organization's cryptographic keys? All organization memberships will have to be reconfirmed but no data will be lost."),
      $l('Confirm'),
    );
    if (!yes) return;
    button.start();
    try {
      await this.app.call('rotateOrgKeys', { orgId: org.id });
      button.success();
      this.changed();
      await alert(
        $l("The organization's cryptographic keys have been rotated successfully and membership confirmation requests for all members have been sent out."),
        { type: 'success' },
      );
    } catch (e) {
      button.fail();
      await showFailure(e, $l(FAILED));
    }
  }

  private async rename(): Promise<void> {
    const org = this.org;
    if (!org) return;
    await prompt('', {
      title: $l('Rename Organization'),
      confirmLabel: $l('Save'),
      label: $l('Company Name'),
      value: org.name,
      validate: async (value) => {
        if (!value.trim()) throw new Err('bad_request', $l('Please enter a name!'));
        await this.app.call('renameOrg', { orgId: org.id, name: value.trim() });
        this.changed();
        return value;
      },
    });
  }

  private async deleteOrg(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const typed = await prompt(
      $l('Are you sure you want to delete this organization? All associated vaults and the data within them will be lost! This action can not be undone.'),
      {
        title: $l('Delete Organization'),
        confirmLabel: $l('Delete'),
        destructive: true,
        placeholder: $l("Type 'DELETE' to confirm"),
        validate: async (value) => {
          if (value !== 'DELETE') throw new Err('bad_request', $l("Type 'DELETE' to confirm"));
          await this.app.call('deleteOrg', { orgId: org.id });
          return value;
        },
      },
    );
    if (typed !== 'DELETE') return;
    router.go('', {});
    await alert($l('Organization deleted successfully.'), { title: $l('Delete Organization'), type: 'success' });
  }

  render() {
    const org = this.org;
    if (!org) return nothing;
    const sync = org.directory.syncProvider === 'scim';
    return html`<div class="body">
      <section class="directory">
        <h2>${$l('Directory Sync')}</h2>
        <div class="line">
          <zb-checkbox class="scim" ?checked=${sync} @change=${(e: Event) => void this.toggleSync(e.target as HTMLInputElement)}
            >${$l('Enable Directory Sync')}</zb-checkbox>
        </div>
        ${sync && org.directory.scimUrl
          ? html`<button class="copy url" @click=${() => setClipboard(org.directory.scimUrl, $l('SCIM Tenant Url'))}>
                <span class="label">${$l('Tenant URL')}</span><span class="value">${org.directory.scimUrl}</span>
              </button>
              <button class="copy token" @click=${() => setClipboard(org.directory.scimToken, $l('SCIM Secret Token'))}>
                <span class="label">${$l('Secret Token')}</span><span class="value">${org.directory.scimToken}</span>
              </button>`
          : nothing}
      </section>
      <section class="security">
        <h2>${$l('Security')}</h2>
        <zb-button class="rotate" @click=${(e: Event) => void this.rotate(e.currentTarget as ZbButton)}>${$l('Rotate Cryptographic Keys')}</zb-button>
      </section>
      <section class="more">
        <h2>${$l('More')}</h2>
        <div class="line">
          <zb-button class="rename" @click=${() => void this.rename()}>${$l('Change Organization Name')}</zb-button>
          <zb-button class="delete" variant="negative" @click=${() => void this.deleteOrg()}>${$l('Delete Organization')}</zb-button>
        </div>
      </section>
    </div>`;
  }
}

customElements.define('zb-org-settings', ZbOrgSettings);

declare global {
  interface HTMLElementTagNameMap {
    'zb-org-settings': ZbOrgSettings;
  }
}
