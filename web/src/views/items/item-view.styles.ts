import { css } from 'lit';

export const itemViewStyles = css`
  :host {
    display: flex;
    flex-direction: column;
    height: 100%;
    min-height: 0;
    background: var(--surface-1);
    color: var(--text);
    font-family: var(--font-text);
  }
  header {
    flex: none;
    display: flex;
    align-items: center;
    gap: var(--space-2);
    min-height: 56px;
    padding: var(--space-1) var(--space-3);
    border-bottom: 1px solid var(--hairline);
  }
  .symbol {
    flex: none;
    font-size: 24px;
    color: var(--text-secondary);
  }
  .identity {
    flex: 1;
    min-width: 0;
  }
  .vault {
    font-size: var(--text-xs);
    color: var(--text-tertiary);
  }
  .name {
    box-sizing: border-box;
    width: 100%;
    height: 30px;
    padding: 0 var(--space-1);
    margin-left: calc(-1 * var(--space-1));
    border: 1px solid transparent;
    border-radius: var(--radius-s);
    background: none;
    color: var(--text);
    font: inherit;
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
    text-overflow: ellipsis;
  }
  .name[readonly] {
    outline: none;
    cursor: default;
  }
  .name:not([readonly]) {
    border-color: var(--border-strong);
  }
  .name:not([readonly]):focus {
    outline: none;
    border-color: var(--accent);
    box-shadow: var(--focus-ring);
  }
  .anchor {
    position: relative;
  }
  .favorite.on {
    color: var(--warning);
  }
  .content {
    flex: 1;
    min-height: 0;
    overflow-y: auto;
    padding: var(--space-2) var(--space-4) var(--space-6);
  }
  h2 {
    margin: var(--space-4) var(--space-3) var(--space-1);
    font-size: var(--text-xs);
    font-weight: var(--weight-medium);
    letter-spacing: 0.04em;
    text-transform: uppercase;
    color: var(--text-tertiary);
  }
  zb-tags-input {
    display: block;
    padding: 0 var(--space-3);
  }
  .row {
    display: flex;
    align-items: center;
    gap: var(--space-2);
    box-sizing: border-box;
    width: 100%;
    min-height: 36px;
    padding: var(--space-1) var(--space-3);
    border: none;
    border-radius: var(--radius-m);
    background: none;
    color: var(--text-secondary);
    font: inherit;
    font-size: var(--text-s);
    text-align: left;
  }
  button.row {
    cursor: pointer;
  }
  button.row:hover,
  button.row:focus-visible {
    background: var(--surface-2);
    color: var(--text);
    outline: none;
  }
  .row.add {
    color: var(--accent-text);
  }
  .row.negative {
    color: var(--negative-text);
  }
  .grow {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .size,
  .mark {
    color: var(--text-tertiary);
    font-size: var(--text-xs);
  }
  .expire-days {
    width: 64px;
    height: 28px;
    padding: 0 var(--space-2);
    border: 1px solid var(--border-strong);
    border-radius: var(--radius-s);
    background: var(--surface-1);
    color: var(--text);
    font: inherit;
    text-align: right;
  }
  .expire-days:focus {
    outline: none;
    border-color: var(--accent);
    box-shadow: var(--focus-ring);
  }
  footer {
    flex: none;
    display: flex;
    gap: var(--space-2);
    justify-content: flex-end;
    padding: var(--space-2) var(--space-4);
    border-top: 1px solid var(--hairline);
    background: var(--surface-1);
  }
  footer zb-button {
    min-width: 100px;
  }
  .none {
    flex: 1;
    display: flex;
    flex-direction: column;
    align-items: center;
    justify-content: center;
    gap: var(--space-3);
    color: var(--text-tertiary);
  }
  .none zb-icon {
    font-size: 40px;
  }
  @media (min-width: 700px) {
    .back {
      display: none;
    }
  }
`;
