import { css } from 'lit';

export const inputStyles = css`
  :host {
    display: block;
    font-family: var(--font-text);
  }
  label {
    display: block;
    margin-bottom: var(--space-1);
    font-size: var(--text-s);
    font-weight: var(--weight-medium);
    color: var(--text-secondary);
  }
  .field {
    display: flex;
    align-items: center;
    gap: var(--space-1);
    min-height: 36px;
    padding: 0 var(--space-1) 0 var(--space-3);
    border: 1px solid var(--border-strong);
    border-radius: var(--radius-s);
    background: var(--surface-1);
    transition: border-color var(--duration-fast) var(--ease), box-shadow var(--duration-fast) var(--ease);
  }
  .field:focus-within {
    border-color: var(--accent);
    box-shadow: 0 0 0 1px var(--accent);
  }
  .invalid .field {
    border-color: var(--negative);
  }
  .invalid .field:focus-within {
    box-shadow: 0 0 0 1px var(--negative);
  }
  input {
    flex: 1;
    min-width: 0;
    height: 34px;
    border: none;
    outline: none;
    background: transparent;
    color: var(--text);
    font: inherit;
    font-size: var(--text-m);
  }
  input.secret {
    font-family: var(--font-mono);
  }
  input::placeholder {
    color: var(--text-tertiary);
  }
  input[readonly] {
    color: var(--text-secondary);
  }
  .message {
    margin-top: var(--space-1);
    font-size: var(--text-s);
    color: var(--negative-text);
  }
`;
