// The generator page: a fresh passphrase every time the route is entered.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import type { ZbGenerator } from '../../elements/generator/generator';
import '../../elements/generator/generator';

export class ZbGeneratorView extends StateMixin(Routing(LitElement)) {
  static styles = [
    pageStyles,
    css`
      .content {
        flex: 1;
        overflow-y: auto;
      }
      zb-generator {
        width: min(480px, calc(100% - 2 * var(--space-6)));
        margin: var(--space-6) auto;
      }
    `,
  ];

  constructor() {
    super();
    this.routePattern = /^generator$/;
  }

  handleRoute(): void {
    void this.updateComplete.then(() => this.renderRoot.querySelector<ZbGenerator>('zb-generator')?.generate());
  }

  render() {
    if (!this.state?.account) return nothing;
    return html`<header>
        <h1 @click=${() => this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }))}>
          ${$l('Password Generator')}
        </h1>
      </header>
      <div class="content"><zb-generator></zb-generator></div>`;
  }
}

customElements.define('zb-generator-view', ZbGeneratorView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-generator-view': ZbGeneratorView;
  }
}
