// The security page's boxes about how the account is reached: biometric unlock, the login methods
// (multi-factor authenticators), the active sessions and the trusted devices.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { alert, choose, confirm } from '../../dialogs/dialog-api';
import type { SecurityOverview, SessionLocation } from '../../bridge/results';
import { formatDateFromNow } from '../../lib/util';
import { settingsPageStyles } from './settings.styles';
import { moveInOrder } from './settings-logic';
import type { ZbPopoverMenu } from '../../elements/popover-menu/popover-menu';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/popover-menu/popover-menu';
import '../../elements/spinner/spinner';

const AUTHENTICATOR_ICONS: Record<string, string> = { email: 'mail', totp: 'time', webauthn_portable: 'usb' };

/** "City, Country" with placeholders for missing parts, or "Unknown" without a location. */
export function locationText(location: SessionLocation | null): string {
  if (!location) return $l('Unknown');
  return `${location.city || $l('Unknown City')}, ${location.country || $l('Unknown Country')}`;
}

function when(time: string | null): string {
  return time ? formatDateFromNow(time) : $l('never');
}

export class ZbSettingsAuthentication extends StateMixin(LitElement) {
  static properties = {
    overview: { state: true },
    failed: { state: true },
  };

  static styles = [
    settingsPageStyles,
    css`
      ul {
        margin: 0;
        padding: 0;
        list-style: none;
      }
      li {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        min-height: 48px;
        border-top: 1px solid var(--hairline);
      }
      li:first-child {
        border-top: none;
      }
      li > zb-icon {
        flex: none;
        color: var(--text-secondary);
      }
      .what {
        flex: 1;
        min-width: 0;
        display: flex;
        flex-direction: column;
      }
      .what .name {
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .what .meta {
        color: var(--text-secondary);
        font-size: var(--text-s);
      }
      .tag {
        flex: none;
        padding: 2px var(--space-2);
        border-radius: var(--radius-s);
        background: var(--surface-2);
        color: var(--text-secondary);
        font-size: var(--text-xs);
      }
      .tag.current {
        background: var(--accent-tint);
        color: var(--accent-text);
      }
      .anchor {
        position: relative;
      }
      .hidden {
        visibility: hidden;
      }
      .empty {
        margin: 0;
        color: var(--text-secondary);
      }
      .add-mfa {
        margin-top: var(--space-3);
      }
    `,
  ];

  declare overview: SecurityOverview | null;
  declare failed: string;

  constructor() {
    super();
    this.overview = null;
    this.failed = '';
  }

  connectedCallback(): void {
    super.connectedCallback();
    void this.run(() => this.app.call('securityOverview', {}), '');
  }

  /** Runs an operation that answers the new overview; a failure is shown titled `title` (or in the page). */
  private async run(operation: () => Promise<SecurityOverview>, title: string): Promise<void> {
    try {
      this.overview = await operation();
      this.failed = '';
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      if (title) await alert(message, { type: 'warning', title });
      else this.failed = message;
    }
  }

  private async addAuthenticator(): Promise<void> {
    const choice = await choose(
      $l('What kind of multi-factor authenticator would you like to add?'),
      [`${$l('TOTP')} (${$l('Google Authenticator, Authy etc.')})`, $l('Cancel')],
      { title: $l('New MFA-Method'), icon: 'key' },
    );
    if (choice !== 0) return;
    await this.run(() => this.app.call('addAuthenticator', { type: 'totp' }), $l('Failed to add authenticator'));
  }

  private async testAuthenticator(id: string): Promise<void> {
    const title = $l('Test Authenticator');
    try {
      const { passed } = await this.app.call('testAuthenticator', { id });
      await alert(passed ? $l('The test was successfull!') : $l('Test failed!'), { title, type: passed ? 'success' : 'warning' });
    } catch (e) {
      await alert($l('Test failed! Error: {0}', e instanceof Error ? e.message : String(e)), { title, type: 'warning' });
    }
  }

  private async removeAuthenticator(id: string): Promise<void> {
    const yes = await confirm($l('Are you sure you want to delete this authenticator?'), $l('Delete'), $l('Cancel'), {
      type: 'destructive',
      title: $l('Delete Authenticator'),
    });
    if (yes) await this.run(() => this.app.call('deleteAuthenticator', { id }), $l('Delete Authenticator'));
  }

  private async move(index: number, by: -1 | 1): Promise<void> {
    const ids = moveInOrder(this.overview?.authenticators.map((a) => a.id) ?? [], index, by);
    await this.run(() => this.app.call('setMfaOrder', { ids }), $l('Multi-Factor Authentication'));
  }

  private async revokeSession(id: string): Promise<void> {
    const yes = await confirm($l('Are you sure you want to revoke this session?'), $l('Revoke'), $l('Cancel'), {
      type: 'destructive',
      title: $l('Revoke Session'),
    });
    if (yes) await this.run(() => this.app.call('revokeSession', { id }), $l('Revoke Session'));
  }

  private async removeTrustedDevice(id: string): Promise<void> {
    const yes = await confirm($l('Are you sure you want to remove this device from your trusted devices?'), $l('Remove'), $l('Cancel'), {
      type: 'destructive',
      title: $l('Remove Trusted Device'),
    });
    if (yes) await this.run(() => this.app.call('removeTrustedDevice', { id }), $l('Remove Trusted Device'));
  }

  private async revokeBiometric(id: string, authenticatorId: string, description: string): Promise<void> {
    const yes = await confirm(
      $l('Are you sure you want to revoke biometric unlock for the device "{0}"?', description || $l('Unknown Device')),
      $l('Revoke'),
      $l('Cancel'),
      { title: $l('Revoke Biometric Unlock') },
    );
    if (yes) await this.run(() => this.app.call('revokeKeyStoreEntry', { id, authenticatorId }), $l('Revoke Biometric Unlock'));
  }

  private async disableBiometric(): Promise<void> {
    const yes = await confirm($l('Are you sure you want to disable biometric unlock for this device?'), $l('Disable'), $l('Cancel'), {
      title: $l('Disable Biometric Unlock'),
    });
    if (yes) await this.run(() => this.app.call('forgetMasterKey', {}), $l('Disable Biometric Unlock'));
  }

  private info(text: string) {
    return html`<zb-button variant="icon" class="info" label=${$l('Info')} @click=${() => alert(text)}>
      <zb-icon name="info-round"></zb-icon>
    </zb-button>`;
  }

  private renderBiometric(o: SecurityOverview) {
    const d = o.device;
    return html`<section class="biometric">
      <h2>${$l('Biometric Unlock')}</h2>
      <ul>
        <li>
          <zb-icon name=${d.mobile ? 'mobile' : 'desktop'}></zb-icon>
          <span class="what"><span class="name">${d.description || $l('Unknown Device')}</span></span>
          <span class="tag current">${$l('Current Device')}</span>
          <span class="tag">${d.biometricSupported ? $l('Supported') : $l('Not Supported')}</span>
          ${d.biometricSupported && d.biometricEnabled
            ? html`<zb-button @click=${() => this.disableBiometric()}>${$l('Enabled')}</zb-button>`
            : nothing}
        </li>
        ${o.keyStoreDevices.map(
          (k) => html`<li>
            <zb-icon name=${k.mobile ? 'mobile' : 'desktop'}></zb-icon>
            <span class="what">
              <span class="name">${k.description || $l('Unknown Device')}</span>
              <span class="meta">${when(k.lastUsed)}</span>
            </span>
            <zb-button variant="icon" label=${$l('Revoke Biometric Unlock')} @click=${() => this.revokeBiometric(k.id, k.authenticatorId, k.description)}>
              <zb-icon name="delete"></zb-icon>
            </zb-button>
          </li>`,
        )}
      </ul>
    </section>`;
  }

  private renderAuthenticators(o: SecurityOverview) {
    const list = o.authenticators;
    return html`<section class="mfa">
      <h2>${$l('Multi-Factor Authentication')}</h2>
      <ul>
        ${list.map((a, i) => {
          const tag = a.status === 'registering' ? $l('not activated') : a.status === 'revoked' ? $l('revoked') : when(a.lastUsed);
          return html`<li class="authenticator">
            <zb-icon name=${AUTHENTICATOR_ICONS[a.type] ?? 'key'}></zb-icon>
            <span class="what"><span class="name">${a.description}</span></span>
            <span class="tag">${tag}</span>
            ${list.length > 1
              ? html`<zb-button variant="icon" class="up ${i === 0 ? 'hidden' : ''}" label=${$l('Move Up')} @click=${() => this.move(i, -1)}>
                    <zb-icon name="move-up"></zb-icon>
                  </zb-button>
                  <zb-button variant="icon" class="down" ?disabled=${i === list.length - 1} label=${$l('Move Down')} @click=${() => this.move(i, 1)}>
                    <zb-icon name="move-down"></zb-icon>
                  </zb-button>`
              : nothing}
            <span class="anchor">
              <zb-button variant="icon" class="more" label=${$l('More Options')}
                @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu | null)?.toggle()}>
                <zb-icon name="more"></zb-icon>
              </zb-button>
              <zb-popover-menu .entries=${[{ label: $l('Test'), icon: 'check' }, { label: $l('Remove'), icon: 'delete' }]}
                @select=${(e: CustomEvent<{ index: number }>) => (e.detail.index === 0 ? this.testAuthenticator(a.id) : this.removeAuthenticator(a.id))}>
              </zb-popover-menu>
            </span>
          </li>`;
        })}
      </ul>
      <zb-button class="add-mfa" @click=${() => this.addAuthenticator()}><zb-icon name="add"></zb-icon>${$l('Add MFA Method')}</zb-button>
    </section>`;
  }

  private renderSessions(o: SecurityOverview) {
    if (!o.sessions.length) return nothing;
    return html`<section class="sessions">
      <h2>${$l('Active Sessions')}
        ${this.info($l(
          "Active sessions indicate which devices or browsers are currently logged into your account. Note that sessions are not automatically revoked if you close or uninstall the Zembra app (or close the browser tab if you're using the web app). So it's possible that some devices that you haven't used Zembra on in a while still show up as active sessions. If you're unsure which device a session belongs to, simply revoke it.",
        ))}
      </h2>
      <ul>
        ${o.sessions.map(
          (s) => html`<li class="session">
            <zb-icon name=${s.mobile ? 'mobile' : 'desktop'}></zb-icon>
            <span class="what">
              <span class="name">${s.description || $l('Unknown Device')}</span>
              <span class="meta">${when(s.lastUsed)} · ${locationText(s.location)}</span>
            </span>
            ${s.current ? html`<span class="tag current">${$l('Current Session')}</span>` : nothing}
            <zb-button variant="icon" class="revoke" label=${$l('Revoke Session')} ?disabled=${s.current} @click=${() => this.revokeSession(s.id)}>
              <zb-icon name="delete"></zb-icon>
            </zb-button>
          </li>`,
        )}
      </ul>
    </section>`;
  }

  private renderTrustedDevices(o: SecurityOverview) {
    return html`<section class="trusted">
      <h2>${$l('Trusted Devices')}
        ${this.info($l(
          "Trusted devices are devices that are excluded from multi-factor authentication, which means that logging in from these devices will only require your email and master password. If you have lost or don't recognise any of these devices, please make sure to remove them.",
        ))}
      </h2>
      ${o.trustedDevices.length
        ? html`<ul>
            ${o.trustedDevices.map(
              (d) => html`<li class="device">
                <zb-icon name=${d.mobile ? 'mobile' : 'desktop'}></zb-icon>
                <span class="what">
                  <span class="name">${d.description || $l('Unknown Device')}</span>
                  ${d.created ? html`<span class="meta">${formatDateFromNow(d.created)} · ${locationText(d.location)}</span>` : nothing}
                </span>
                ${d.current ? html`<span class="tag current">${$l('Current Device')}</span>` : nothing}
                <zb-button variant="icon" class="remove" label=${$l('Remove Trusted Device')} @click=${() => this.removeTrustedDevice(d.id)}>
                  <zb-icon name="delete"></zb-icon>
                </zb-button>
              </li>`,
            )}
          </ul>`
        : html`<p class="empty">${$l("You don't have any trusted devices yet.")}</p>`}
    </section>`;
  }

  render() {
    const o = this.overview;
    if (!o) {
      return html`<section>${this.failed ? html`<p class="empty">${this.failed}</p>` : html`<zb-spinner active></zb-spinner>`}</section>`;
    }
    return html`${this.renderBiometric(o)} ${this.renderAuthenticators(o)} ${this.renderSessions(o)} ${this.renderTrustedDevices(o)}`;
  }
}

customElements.define('zb-settings-authentication', ZbSettingsAuthentication);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-authentication': ZbSettingsAuthentication;
  }
}
