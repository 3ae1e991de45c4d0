import { css } from 'lit';

export const menuStyles = css`
  :host {
    display: block;
    height: 100%;
    min-height: 0;
    font-family: var(--font-text);
    font-size: var(--text-m);
    color: var(--text);
    background: var(--surface-2);
    border-right: 1px solid var(--hairline);
  }
  nav {
    display: flex;
    flex-direction: column;
    height: 100%;
  }
  .head {
    flex: none;
    display: flex;
    align-items: center;
    gap: var(--space-2);
    height: 56px;
    padding: 0 var(--space-4);
  }
  .name {
    font-weight: var(--weight-bold);
    font-size: var(--text-l);
  }
  .version {
    color: var(--text-tertiary);
    font-size: var(--text-xs);
    margin-top: 4px;
  }
  .scroller {
    flex: 1;
    min-height: 0;
    overflow-y: auto;
    padding: 0 var(--space-2) var(--space-4);
  }
  h2 {
    margin: var(--space-4) var(--space-2) var(--space-1);
    font-size: var(--text-xs);
    font-weight: var(--weight-medium);
    letter-spacing: 0.04em;
    text-transform: uppercase;
    color: var(--text-tertiary);
  }
  ul {
    list-style: none;
    margin: 0;
    padding: 0;
  }
  li.entry {
    display: flex;
    align-items: center;
    gap: var(--space-1);
  }
  .row {
    flex: 1;
    min-width: 0;
    display: flex;
    align-items: center;
    gap: var(--space-2);
    height: 32px;
    padding: 0 var(--space-2);
    border-radius: var(--radius-s);
    cursor: pointer;
    color: var(--text-secondary);
    transition: background var(--duration-fast) var(--ease);
    outline: none;
  }
  .row:hover {
    background: var(--surface-3);
    color: var(--text);
  }
  .row:focus-visible {
    box-shadow: var(--focus-ring);
  }
  .selected .row {
    background: var(--accent-tint);
    color: var(--accent-text);
    font-weight: var(--weight-medium);
  }
  .sub .row {
    padding-left: calc(var(--space-2) + 20px);
  }
  zb-icon {
    flex: none;
    font-size: 16px;
  }
  .caret {
    font-size: 12px;
    width: 16px;
  }
  .dot {
    flex: none;
    width: 8px;
    height: 8px;
    margin: 0 4px;
    border-radius: 50%;
    background: var(--tag-color, var(--text-tertiary));
  }
  .label {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .count {
    flex: none;
    font-size: var(--text-xs);
    font-variant-numeric: tabular-nums;
    color: var(--text-tertiary);
  }
  .count.negative {
    padding: 0 6px;
    border-radius: 8px;
    background: var(--negative-tint);
    color: var(--negative-text);
    font-weight: var(--weight-medium);
  }
  button {
    display: inline-flex;
    align-items: center;
    justify-content: center;
    border: none;
    background: none;
    color: inherit;
    cursor: pointer;
    border-radius: var(--radius-s);
    padding: 4px;
  }
  button:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .settings {
    opacity: 0;
    color: var(--text-tertiary);
  }
  .entry:hover .settings,
  .settings:focus-visible {
    opacity: 1;
  }
  .error-button {
    color: var(--warning-text);
  }
  .foot {
    flex: none;
    display: flex;
    justify-content: space-around;
    padding: var(--space-2);
    border-top: 1px solid var(--hairline);
  }
  .foot button {
    width: 36px;
    height: 36px;
    color: var(--text-secondary);
    font-size: 18px;
  }
  .foot button:hover {
    background: var(--surface-3);
    color: var(--text);
  }
  .foot button:disabled {
    cursor: default;
  }
  .syncing zb-icon {
    animation: spin 1s linear infinite;
  }
  @keyframes spin {
    to {
      transform: rotate(360deg);
    }
  }
  @media (prefers-reduced-motion: reduce) {
    .syncing zb-icon {
      animation: none;
    }
  }
`;
