// The consent to the terms under the login/sign-up form: the check box with its two links, the full-window
// dialogs with the terms of service and the privacy policy, and the consent question asked when the box
// is not ticked.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n';
import { PRIVACY_POLICY, TERMS_OF_SERVICE, type LegalDocument } from './legal-texts';
import '../../elements/button/button';
import '../../elements/checkbox/checkbox';
import '../../elements/icon/icon';

type DocumentKind = 'terms' | 'privacy';

const DOCUMENTS: Record<DocumentKind, LegalDocument> = { terms: TERMS_OF_SERVICE, privacy: PRIVACY_POLICY };

export class ZbTerms extends LitElement {
  static properties = {
    checked: { type: Boolean, reflect: true },
    _document: { state: true },
    _asking: { state: true },
  };

  /** The box is ticked. */
  declare checked: boolean;
  declare _document: DocumentKind | null;
  declare _asking: boolean;

  private answer?: (agreed: boolean) => void;

  constructor() {
    super();
    this.checked = false;
    this._document = null;
    this._asking = false;
  }

  static styles = css`
    :host {
      display: block;
      font-size: var(--text-s);
      color: var(--text-secondary);
    }
    :host([hidden]) {
      display: none;
    }
    .row {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
    }
    zb-checkbox {
      font-size: inherit;
      color: inherit;
    }
    a {
      color: var(--accent-text);
      text-decoration: none;
      border-radius: var(--radius-s);
    }
    a:hover {
      text-decoration: underline;
    }
    a:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    dialog {
      border: none;
      padding: 0;
      color: var(--text);
      background: var(--surface-1);
      font-family: var(--font-text);
      line-height: var(--line-height);
    }
    dialog::backdrop {
      background: var(--dim);
    }
    dialog.document {
      width: 100vw;
      height: 100vh;
      max-width: none;
      max-height: none;
      margin: 0;
    }
    .document-frame {
      display: flex;
      flex-direction: column;
      height: 100%;
    }
    .document header {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      padding: var(--space-2) var(--space-3);
      border-bottom: 1px solid var(--hairline);
    }
    .document h1 {
      margin: 0;
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
    }
    .document .body {
      flex: 1;
      overflow: auto;
      padding: var(--space-6);
    }
    .document .body > div {
      max-width: 680px;
      margin: 0 auto;
    }
    .document h2 {
      font-size: var(--text-m);
      font-weight: var(--weight-bold);
      margin: var(--space-5) 0 var(--space-2);
    }
    .document p {
      margin: 0 0 var(--space-3);
      font-size: var(--text-m);
      color: var(--text-secondary);
    }
    dialog.consent {
      width: min(420px, calc(100vw - 2 * var(--space-4)));
      border-radius: var(--radius-l);
      box-shadow: var(--shadow-3);
    }
    .consent-body {
      padding: var(--space-5) var(--space-5) var(--space-4);
    }
    .consent h1 {
      margin: 0 0 var(--space-3);
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
      text-align: center;
    }
    .consent p {
      margin: 0 0 var(--space-5);
      font-size: var(--text-m);
      color: var(--text-secondary);
    }
    .consent .buttons {
      display: flex;
      gap: var(--space-2);
    }
    .consent .buttons > * {
      flex: 1;
    }
    @media (prefers-reduced-motion: no-preference) {
      dialog[open] {
        animation: appear var(--duration-panel) var(--ease);
      }
    }
    @keyframes appear {
      from {
        opacity: 0;
        transform: scale(0.97);
      }
    }
  `;

  /**
   * Resolves true at once when the box is ticked; otherwise asks for consent. Agreeing ticks the box.
   */
  async ensureConsent(): Promise<boolean> {
    if (this.checked) return true;
    if (this.answer) this.answer(false);
    const agreed = await new Promise<boolean>((resolve) => {
      this.answer = resolve;
      this._asking = true;
    });
    this.answer = undefined;
    this._asking = false;
    if (agreed) this.setChecked(true);
    return agreed;
  }

  /** Closes whatever this element shows; a pending question counts as refused. */
  close(): void {
    this._document = null;
    this.answer?.(false);
  }

  private setChecked(checked: boolean) {
    if (this.checked === checked) return;
    this.checked = checked;
    this.dispatchEvent(new CustomEvent('change', { detail: { checked }, bubbles: true, composed: true }));
  }

  private openDocument(e: Event, kind: DocumentKind) {
    e.preventDefault();
    e.stopPropagation();
    this._document = kind;
  }

  protected updated(): void {
    // The open dialogs are modal: they take the focus and keep it until closed. The consent question
    // stays out of sight while a document read from it is open and comes back afterwards.
    const consent = this.renderRoot.querySelector<HTMLDialogElement>('dialog.consent');
    const doc = this.renderRoot.querySelector<HTMLDialogElement>('dialog.document');
    const showConsent = this._asking && !this._document;
    if (consent && showConsent && !consent.open) {
      this.showModal(consent);
      consent.querySelector<HTMLElement>('zb-button[variant=primary]')?.focus();
    }
    if (consent && !showConsent && consent.open) consent.close();
    if (doc && this._document && !doc.open) this.showModal(doc);
    if (doc && !this._document && doc.open) doc.close();
  }

  private showModal(dialog: HTMLDialogElement) {
    try {
      dialog.showModal();
    } catch {
      dialog.setAttribute('open', '');
    }
  }

  private renderLinks() {
    return html`<a href="#" role="button" @click=${(e: Event) => this.openDocument(e, 'terms')}>用户协议</a>和<a
        href="#"
        role="button"
        @click=${(e: Event) => this.openDocument(e, 'privacy')}
        >隐私政策</a
      >`;
  }

  private renderDocument() {
    const doc = this._document ? DOCUMENTS[this._document] : null;
    return html`<dialog
      class="document"
      aria-labelledby="document-title"
      @cancel=${(e: Event) => {
        e.preventDefault();
        this._document = null;
      }}
    >
      ${doc
        ? html`<div class="document-frame">
            <header>
              <zb-button variant="icon" label=${$l('Back')} @click=${() => (this._document = null)}>
                <zb-icon name="back"></zb-icon>
              </zb-button>
              <h1 id="document-title">${doc.title}</h1>
            </header>
            <div class="body">
              <div>
                ${doc.sections.map(
                  (s) => html`<h2>${s.heading}</h2>
                    ${s.paragraphs.map((p) => html`<p>${p}</p>`)}`,
                )}
              </div>
            </div>
          </div>`
        : nothing}
    </dialog>`;
  }

  private renderConsent() {
    return html`<dialog
      class="consent"
      role="alertdialog"
      aria-labelledby="consent-title"
      aria-describedby="consent-text"
      @cancel=${(e: Event) => {
        // Not dismissable: Escape counts as an answer only through the buttons.
        e.preventDefault();
      }}
    >
      <div class="consent-body">
        <h1 id="consent-title">提示</h1>
        <p id="consent-text">
          请您仔细阅读${this.renderLinks()}。点击“同意”即表示您已阅读并同意上述协议的全部内容。
        </p>
        <div class="buttons">
          <zb-button variant="secondary" @click=${() => this.answer?.(false)}>拒绝</zb-button>
          <zb-button variant="primary" @click=${() => this.answer?.(true)}>同意</zb-button>
        </div>
      </div>
    </dialog>`;
  }

  render() {
    return html`
      <div class="row">
        <zb-checkbox
          .checked=${this.checked}
          @change=${(e: Event) => this.setChecked((e.target as HTMLInputElement).checked)}
          >我已阅读并同意</zb-checkbox
        ><span>${this.renderLinks()}</span>
      </div>
      ${this.renderConsent()} ${this.renderDocument()}
    `;
  }
}

customElements.define('zb-terms', ZbTerms);

declare global {
  interface HTMLElementTagNameMap {
    'zb-terms': ZbTerms;
  }
}
