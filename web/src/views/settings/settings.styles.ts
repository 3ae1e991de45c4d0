import { css } from 'lit';

/** The settings pages: boxes of options on a scrolling column. */
export const settingsPageStyles = css`
  :host {
    display: block;
  }
  section {
    margin: 0 0 var(--space-4);
    padding: var(--space-4) var(--space-5, 20px);
    border: 1px solid var(--border);
    border-radius: var(--radius-m);
    background: var(--surface-1);
  }
  h2 {
    display: flex;
    align-items: center;
    gap: var(--space-2);
    margin: 0 0 var(--space-3);
    font-size: var(--text-m);
    font-weight: var(--weight-bold);
  }
  h2 zb-button {
    margin-left: auto;
  }
  .line {
    display: flex;
    align-items: center;
    gap: var(--space-3);
    min-height: 36px;
  }
  .line + .line {
    margin-top: var(--space-2);
  }
  .line > .grow {
    flex: 1;
    min-width: 0;
  }
  label.field {
    display: flex;
    flex-direction: column;
    gap: var(--space-1);
    margin-bottom: var(--space-3);
    font-size: var(--text-s);
    color: var(--text-secondary);
  }
  input[type='text'],
  input[type='email'] {
    height: 36px;
    padding: 0 var(--space-3);
    border: 1px solid var(--border);
    border-radius: var(--radius-s);
    background: var(--surface-2);
    color: var(--text);
    font: inherit;
    font-size: var(--text-m);
  }
  input:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  input[type='range'] {
    flex: 1;
    accent-color: var(--accent);
  }
  .buttons {
    display: flex;
    flex-wrap: wrap;
    gap: var(--space-2);
  }
  .value {
    min-width: 56px;
    text-align: right;
    font-variant-numeric: tabular-nums;
    color: var(--text-secondary);
  }
  .hint {
    color: var(--text-secondary);
    font-size: var(--text-s);
  }
  .choices {
    display: flex;
    gap: var(--space-2);
  }
  .choice {
    height: 32px;
    padding: 0 var(--space-4);
    border: 1px solid var(--border);
    border-radius: var(--radius-m);
    background: var(--surface-1);
    color: var(--text);
    font: inherit;
    cursor: pointer;
  }
  .choice[aria-pressed='true'] {
    border-color: var(--accent);
    background: var(--accent-tint);
    color: var(--accent-text);
  }
  .choice:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
`;
