// zb-qr-dialog: "Scan QR Code": reads a QR code from the screen, an image file or the camera. It completes
// with the code's text, with nothing when closed, and its `show` rejects with the scanner's failure.
import { css, html } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { Dialog } from '../../dialogs/dialog';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/button/button';
import '../../elements/icon/icon';

export type QrSource = 'screen' | 'file' | 'camera';

export class ZbQrDialog extends Dialog<void, string> {
  static properties = { ...Dialog.properties, scanning: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .hint {
        margin: 0 0 var(--space-4);
        font-size: var(--text-s);
        color: var(--text-secondary);
        line-height: var(--line-height);
      }
      .choices {
        display: grid;
        gap: var(--space-2);
      }
      .choice {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        padding: var(--space-3);
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        color: var(--text);
        font: inherit;
        text-align: start;
        cursor: pointer;
      }
      .choice:hover:not(:disabled) {
        border-color: var(--accent);
        background: var(--accent-tint);
      }
      .choice:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: 2px;
      }
      .choice:disabled {
        cursor: default;
        opacity: 0.55;
      }
      .choice zb-icon {
        flex: none;
        font-size: 22px;
        color: var(--accent-text);
      }
      .choice small {
        display: block;
        margin-top: 2px;
        font-size: var(--text-s);
        color: var(--text-secondary);
      }
      .watching {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        padding: var(--space-3) 0;
      }
      .watching zb-icon {
        font-size: 28px;
        color: var(--accent-text);
      }
    `,
  ];

  /** The source being scanned, null while the user chooses. */
  declare scanning: QrSource | null;
  /** Counts the openings and closings: a scan that returns after its dialog closed is ignored. */
  private session = 0;
  private fail: ((error: unknown) => void) | null = null;

  constructor() {
    super();
    this.scanning = null;
  }

  /** Resolves with the scanned text, or undefined when closed; rejects with the scanner's failure. */
  show(): Promise<string | undefined> {
    const result = super.show();
    return new Promise<string | undefined>((resolve, reject) => {
      this.fail = reject;
      void result.then(resolve);
    });
  }

  done(result?: string): void {
    if (this.scanning === 'camera') void app.call('stopScanQR', {}).catch(() => undefined);
    this.scanning = null;
    this.session++;
    super.done(result);
  }

  protected prepare(): void {
    this.hideApp = true;
    this.scanning = null;
    this.session++;
  }

  private async scan(source: QrSource): Promise<void> {
    if (this.scanning) return;
    const session = this.session;
    this.scanning = source;
    this.loading = source !== 'camera';
    let text: string;
    try {
      text = (await app.call('scanQR', { source })).text;
    } catch (e) {
      if (session !== this.session) return;
      const fail = this.fail;
      this.scanning = null;
      this.done();
      fail?.(e);
      return;
    }
    if (session !== this.session) return;
    this.scanning = null;
    this.loading = false;
    // An empty text: the file chooser was closed or the camera stopped; the user may choose again.
    if (text) this.done(text);
  }

  private renderChoice(source: QrSource, icon: IconName, label: string, detail: string, disabled = false) {
    return html`<button class="choice" data-source=${source} ?disabled=${disabled} @click=${() => this.scan(source)}>
      <zb-icon name=${icon}></zb-icon>
      <span>${label}<small>${detail}</small></span>
    </button>`;
  }

  protected renderContent() {
    const hasCamera = !!app.state?.hasCamera;
    const body =
      this.scanning === 'camera'
        ? html`<div class="watching">
              <zb-icon name="camera"></zb-icon>
              <p class="hint">${$l('Hold the QR code up to your camera.')}</p>
            </div>
            <div class="buttons">
              <zb-button class="stop" @click=${() => void app.call('stopScanQR', {}).catch(() => undefined)}>${$l('Stop')}</zb-button>
            </div>`
        : html`<p class="hint">${$l('Where is the QR code you want to scan?')}</p>
            <div class="choices" role="group">
              ${this.renderChoice(
                'screen',
                'desktop',
                $l('From Screen'),
                $l('The whole screen is scanned as it is now, this window included: make sure the code can be seen.'),
              )}
              ${this.renderChoice('file', 'file-image', $l('From Image File'), $l('Choose a picture or screenshot of the code.'))}
              ${this.renderChoice(
                'camera',
                'camera',
                $l('From Camera'),
                hasCamera ? $l('Hold the QR code up to your camera.') : $l('No camera found.'),
                !hasCamera,
              )}
            </div>
            <div class="buttons">
              <zb-button class="close" @click=${() => this.done()}>${$l('Close')}</zb-button>
            </div>`;
    return html`<h2>${$l('Scan QR Code')}</h2>
      ${body}`;
  }
}

customElements.define('zb-qr-dialog', ZbQrDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-qr-dialog': ZbQrDialog;
  }
}
