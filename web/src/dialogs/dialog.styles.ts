import { css } from 'lit';

export const dialogStyles = css`
  :host {
    position: fixed;
    inset: 0;
    z-index: var(--dialog-z, 10);
    display: none;
    font-family: var(--font-text);
    color: var(--text);
  }
  :host([open]) {
    display: block;
  }
  .scrim {
    position: absolute;
    inset: 0;
    display: flex;
    align-items: center;
    justify-content: center;
    padding: var(--space-6);
    background: var(--dim);
    animation: fade var(--duration-panel) var(--ease);
  }
  .panel {
    position: relative;
    box-sizing: border-box;
    width: var(--dialog-width, 420px);
    max-width: min(var(--dialog-max-width, 100%), 100%);
    max-height: 100%;
    overflow: auto;
    padding: var(--space-6);
    background: var(--surface-1);
    border: 1px solid var(--border);
    border-radius: var(--radius-l);
    box-shadow: var(--shadow-3);
    animation: rise var(--duration-panel) var(--ease);
  }
  .panel.rumble {
    animation: rumble 200ms linear;
  }
  .loading {
    position: absolute;
    inset: 0;
    display: flex;
    align-items: center;
    justify-content: center;
    background: color-mix(in srgb, var(--surface-1) 70%, transparent);
    border-radius: inherit;
    font-size: 28px;
  }
  h2 {
    margin: 0 0 var(--space-2);
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
    line-height: 1.3;
  }
  .message {
    margin: 0;
    font-size: var(--text-m);
    line-height: var(--line-height);
    color: var(--text-secondary);
    white-space: pre-wrap;
    overflow-wrap: anywhere;
  }
  .buttons {
    display: flex;
    gap: var(--space-2);
    margin-top: var(--space-6);
  }
  .buttons > * {
    flex: 1;
  }
  .buttons.vertical {
    flex-direction: column;
  }
  @keyframes fade {
    from { opacity: 0; }
  }
  @keyframes rise {
    from { opacity: 0; transform: translateY(8px) scale(0.98); }
  }
  @keyframes rumble {
    20% { transform: translateX(-8px); }
    40% { transform: translateX(8px); }
    60% { transform: translateX(-6px); }
    80% { transform: translateX(6px); }
  }
`;
