import { css } from 'lit';

export const buttonStyles = css`
  :host {
    display: inline-flex;
    vertical-align: middle;
  }
  :host([hidden]) {
    display: none;
  }
  button {
    position: relative;
    display: inline-flex;
    flex: 1;
    align-items: center;
    justify-content: center;
    gap: var(--space-2);
    min-height: 36px;
    padding: 0 var(--space-4);
    border-radius: var(--radius-m);
    border: 1px solid transparent;
    font: inherit;
    font-family: var(--font-text);
    font-size: var(--text-m);
    font-weight: var(--weight-medium);
    line-height: 1;
    cursor: pointer;
    white-space: nowrap;
    transition:
      background var(--duration-fast) var(--ease),
      border-color var(--duration-fast) var(--ease),
      transform var(--duration-fast) var(--ease);
  }
  button:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  button:active:not(:disabled) {
    transform: scale(0.98);
  }
  button:disabled {
    cursor: default;
    opacity: 0.5;
  }
  .primary {
    background: var(--accent);
    color: var(--accent-contrast);
  }
  .primary:hover:not(:disabled) {
    background: var(--accent-hover);
  }
  .secondary {
    background: var(--surface-1);
    color: var(--text);
    border-color: var(--border-strong);
  }
  .secondary:hover:not(:disabled) {
    background: var(--surface-3);
  }
  .negative {
    background: var(--negative);
    color: var(--negative-contrast);
  }
  .negative:hover:not(:disabled) {
    background: var(--negative-hover);
  }
  .icon {
    min-height: 32px;
    width: 32px;
    padding: 0;
    background: transparent;
    color: var(--text-secondary);
    border-radius: var(--radius-m);
    font-size: 16px;
  }
  .icon:hover:not(:disabled) {
    background: var(--surface-3);
    color: var(--text);
  }
  .content {
    display: inline-flex;
    align-items: center;
    gap: var(--space-2);
    transition: opacity var(--duration-fast) var(--ease);
  }
  .busy .content,
  .failed .content {
    opacity: 0;
  }
  .state {
    position: absolute;
    inset: 0;
    display: flex;
    align-items: center;
    justify-content: center;
    font-size: 16px;
  }
  .busy zb-spinner {
    color: currentColor;
  }
  .failed {
    animation: shake 0.3s var(--ease);
  }
  @keyframes shake {
    25% { transform: translateX(-4px); }
    75% { transform: translateX(4px); }
  }
`;
