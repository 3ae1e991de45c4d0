// The display page of the settings: theme, site icons and unmasking on hover (stored together).
import { LitElement, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { alert } from '../../dialogs/dialog-api';
import type { SettingsSnapshot } from '../../bridge/snapshot';
import { PRODUCT } from '../menu/menu-logic';
import { settingsPageStyles } from './settings.styles';
import '../../elements/button/button';
import '../../elements/checkbox/checkbox';
import '../../elements/icon/icon';

type DisplayOptions = Pick<SettingsSnapshot, 'theme' | 'favicons' | 'unmaskFieldsOnHover'>;

export class ZbSettingsDisplay extends StateMixin(LitElement) {
  static styles = settingsPageStyles;

  private store(change: Partial<DisplayOptions>): void {
    const s = this.state?.settings;
    if (!s) return;
    const options: DisplayOptions = { theme: s.theme, favicons: s.favicons, unmaskFieldsOnHover: s.unmaskFieldsOnHover, ...change };
    this.app.call('setSettings', options).catch(() => undefined);
  }

  private info(text: string) {
    return html`<zb-button variant="icon" class="info" label=${$l('Info')} @click=${() => alert(text)}>
      <zb-icon name="info-round"></zb-icon>
    </zb-button>`;
  }

  render() {
    const s = this.state?.settings;
    if (!s || !this.state?.account) return nothing;
    const themes: [SettingsSnapshot['theme'], string][] = [
      ['auto', $l('auto')],
      ['light', $l('light')],
      ['dark', $l('dark')],
    ];
    return html`<section>
        <h2>${$l('Theme')}</h2>
        <div class="choices" role="group" aria-label=${$l('Theme')}>
          ${themes.map(
            ([theme, label]) => html`<button class="choice theme-${theme}" aria-pressed=${s.theme === theme ? 'true' : 'false'}
              @click=${() => this.store({ theme })}>${label}</button>`,
          )}
        </div>
      </section>
      <section>
        <h2>${$l('Favicons')}${this.info($l('If this option is enabled, {0} will automatically load and display website icons for vault items that have at least one URL field.', PRODUCT))}</h2>
        <zb-checkbox class="favicons" ?checked=${s.favicons} @change=${(e: Event) => this.store({ favicons: (e.target as HTMLInputElement).checked })}>
          ${$l('Enable Favicons')}
        </zb-checkbox>
      </section>
      <section>
        <h2>${$l('Masked Fields')}${this.info($l('If this option is enabled, masked fields such as passwords or credit card numbers will be unmasked when you move your mouse over them. Disable this option if you would rather use an explicit button.'))}</h2>
        <zb-checkbox class="unmask" ?checked=${s.unmaskFieldsOnHover}
          @change=${(e: Event) => this.store({ unmaskFieldsOnHover: (e.target as HTMLInputElement).checked })}>${$l('Reveal On Hover')}</zb-checkbox>
      </section>`;
  }
}

customElements.define('zb-settings-display', ZbSettingsDisplay);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-display': ZbSettingsDisplay;
  }
}
