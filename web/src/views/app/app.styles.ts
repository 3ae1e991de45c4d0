import { css } from 'lit';

export const appStyles = css`
  :host {
    position: fixed;
    inset: 0;
    display: flex;
    flex-direction: column;
    font-family: var(--font-text);
    font-size: var(--text-m);
    line-height: var(--line-height);
    color: var(--text);
    background: var(--app-backdrop-background);
  }
  .offline {
    flex: none;
    display: flex;
    align-items: center;
    justify-content: center;
    gap: var(--space-2);
    height: 28px;
    background: var(--warning-tint);
    color: var(--warning-text);
    font-size: var(--text-xs);
    font-weight: var(--weight-medium);
    letter-spacing: 0.05em;
    position: relative;
    z-index: 6;
  }
  .offline button {
    display: inline-flex;
    align-items: center;
    border: none;
    background: none;
    color: inherit;
    padding: 2px;
    border-radius: var(--radius-s);
    cursor: pointer;
    font-size: 14px;
  }
  .offline button:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .main {
    flex: 1;
    min-height: 0;
    display: flex;
    transition: opacity var(--duration-panel) var(--ease), filter var(--duration-panel) var(--ease);
  }
  .main[hidden] {
    display: none;
  }
  .main.hide-app {
    visibility: hidden;
  }
  .view {
    flex: 1;
    min-width: 0;
    display: flex;
  }
  .view > * {
    flex: 1;
    min-width: 0;
  }
  zb-menu {
    flex: none;
    width: 240px;
  }
  .scrim {
    display: none;
  }
  /* Narrower windows: the menu is an overlay, opened by a view's title and closed by a choice or a tap
     on the dimmed rest. */
  @media (max-width: 999px) {
    zb-menu {
      position: fixed;
      z-index: 5;
      top: 0;
      bottom: 0;
      left: 0;
      transform: translateX(-100%);
      visibility: hidden;
      transition: transform var(--duration-panel) var(--ease), visibility 0s linear var(--duration-panel);
      box-shadow: var(--shadow-3);
    }
    zb-menu.open {
      transform: none;
      visibility: visible;
      transition: transform var(--duration-panel) var(--ease);
    }
    .scrim:not([hidden]) {
      display: block;
      position: fixed;
      inset: 0;
      z-index: 4;
      background: rgb(0 0 0 / 40%);
    }
  }
  .placeholder {
    display: flex;
    align-items: center;
    justify-content: center;
    color: var(--text-secondary);
  }
  :host(.dialog-open) .main {
    filter: saturate(0.9);
  }
`;
