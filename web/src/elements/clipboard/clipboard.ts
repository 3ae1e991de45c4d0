import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n';
import { clearClipboard, setClipboardView, setDefaultClipboardDuration, type ClipboardNotice } from '../../lib/clipboard';
import { pageConfig } from '../../app/page-config';

/** The notice of a copy: what was copied, a countdown ring with the seconds left, and a cancel button. */
export class ZbClipboard extends LitElement {
  static properties = { notice: { state: true } };
  declare notice: ClipboardNotice | null;

  static styles = css`
    :host {
      position: fixed;
      left: 50%;
      bottom: var(--space-5, 24px);
      transform: translateX(-50%);
      z-index: 20;
    }
    .notice {
      display: flex;
      align-items: center;
      gap: var(--space-3, 12px);
      padding: var(--space-2, 8px) var(--space-3, 12px);
      border-radius: 8px;
      background: var(--surface-1);
      color: var(--text);
      border: 1px solid var(--border);
      box-shadow: var(--shadow-3);
      font-size: 13px;
      max-width: 420px;
    }
    .title {
      font-weight: 600;
    }
    .label {
      color: var(--text-secondary);
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
      max-width: 260px;
    }
    .ring {
      position: relative;
      width: 32px;
      height: 32px;
      flex: none;
    }
    .ring svg {
      transform: rotate(-90deg);
    }
    .ring circle {
      fill: none;
      stroke-width: 3;
    }
    .ring .track {
      stroke: var(--hairline);
    }
    .ring .left {
      stroke: var(--accent);
      transition: stroke-dashoffset 1s linear;
    }
    .seconds {
      position: absolute;
      inset: 0;
      display: grid;
      place-items: center;
      font: 600 11px 'JetBrains Mono', monospace;
    }
    @media (prefers-reduced-motion: reduce) {
      .ring .left {
        transition: none;
      }
    }
  `;

  constructor() {
    super();
    this.notice = null;
    setClipboardView((notice) => (this.notice = notice));
    // The window's setting for how long copies stay.
    void pageConfig().then((c) => setDefaultClipboardDuration(c.clipboardSeconds));
  }

  render() {
    const n = this.notice;
    if (!n) return nothing;
    const circumference = 2 * Math.PI * 14;
    const offset = circumference * (1 - n.secondsLeft / n.duration);
    return html`<div class="notice" role="status" aria-live="polite">
      <div class="ring" aria-hidden="true">
        <svg viewBox="0 0 32 32" width="32" height="32">
          <circle class="track" cx="16" cy="16" r="14"></circle>
          <circle class="left" cx="16" cy="16" r="14" stroke-dasharray=${circumference} stroke-dashoffset=${offset}></circle>
        </svg>
        <span class="seconds">${n.secondsLeft}</span>
      </div>
      <div>
        <div class="title">${$l('Copied To Clipboard')}</div>
        <div class="label">${n.label}</div>
      </div>
      <zb-button variant="icon" label=${$l('Cancel')} @click=${() => clearClipboard()}
        ><zb-icon name="close"></zb-icon
      ></zb-button>
    </div>`;
  }
}

customElements.define('zb-clipboard', ZbClipboard);
