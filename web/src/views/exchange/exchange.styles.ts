import { css } from 'lit';

/** The import and export dialogs: labelled choosers, the column cards of a CSV file, the CSV warning. */
export const exchangeStyles = css`
  label {
    display: block;
    margin: var(--space-3) 0 var(--space-1);
    font-size: var(--text-s);
    font-weight: var(--weight-medium);
    color: var(--text-secondary);
  }
  select,
  input[type='text'] {
    box-sizing: border-box;
    width: 100%;
    height: 36px;
    margin-top: var(--space-1);
    padding: 0 var(--space-2);
    border: 1px solid var(--border-strong);
    border-radius: var(--radius-s);
    background: var(--surface-1);
    color: var(--text);
    font: inherit;
    font-size: var(--text-m);
  }
  select:focus-visible,
  input:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .hint {
    margin: var(--space-3) 0;
    color: var(--text-secondary);
    font-size: var(--text-s);
  }
  .columns {
    display: flex;
    flex-direction: column;
    gap: var(--space-3);
    margin-top: var(--space-4);
  }
  .column {
    padding: var(--space-3) var(--space-4);
    border: 1px solid var(--border);
    border-radius: var(--radius-m);
    background: var(--surface-2);
  }
  .column h3 {
    display: flex;
    gap: var(--space-2);
    align-items: baseline;
    margin: 0;
    font-size: var(--text-m);
  }
  .column .number {
    color: var(--text-secondary);
    font-size: var(--text-s);
    font-weight: var(--weight-regular, 400);
  }
  .column .values {
    margin: var(--space-1) 0 0;
    overflow: hidden;
    color: var(--text-secondary);
    font-family: var(--font-mono);
    font-size: var(--text-xs);
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .warning {
    display: flex;
    gap: var(--space-2);
    align-items: flex-start;
    margin-top: var(--space-3);
    padding: var(--space-3);
    border-radius: var(--radius-m);
    background: var(--warning-tint);
    color: var(--warning-text);
    font-size: var(--text-s);
  }
  .warning zb-icon {
    flex: none;
  }
`;
