import { css } from 'lit';

export const listStyles = css`
  :host {
    display: flex;
    flex-direction: column;
    height: 100%;
    min-height: 0;
    background: var(--surface-1);
    color: var(--text);
    font-family: var(--font-text);
    font-size: var(--text-m);
  }
  header {
    flex: none;
    display: flex;
    align-items: center;
    gap: var(--space-1);
    height: 56px;
    padding: 0 var(--space-2) 0 var(--space-3);
    border-bottom: 1px solid var(--hairline);
  }
  header zb-input {
    flex: 1;
  }
  .title {
    flex: 1;
    min-width: 0;
    display: flex;
    align-items: center;
    gap: var(--space-2);
    height: 36px;
    padding: 0 var(--space-2);
    border: none;
    border-radius: var(--radius-m);
    background: none;
    color: inherit;
    font: inherit;
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
    cursor: pointer;
    text-align: left;
  }
  .title span {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .title:hover {
    background: var(--surface-3);
  }
  .title:focus-visible,
  .cell:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .scroller {
    flex: 1;
    min-height: 0;
    overflow-y: auto;
    overscroll-behavior: contain;
  }
  .rows {
    position: relative;
  }
  .row {
    position: absolute;
    left: 0;
    right: 0;
    height: 64px;
    box-sizing: border-box;
    padding: var(--space-2) var(--space-3) 0 var(--space-4);
    border-bottom: 1px solid var(--hairline);
    cursor: pointer;
    contain: strict;
  }
  .row:hover {
    background: var(--surface-2);
  }
  .row.selected {
    background: var(--accent-tint);
    box-shadow: inset 3px 0 0 var(--accent);
  }
  .line {
    display: flex;
    align-items: center;
    gap: var(--space-1);
    height: 20px;
  }
  .lead {
    flex: none;
    font-size: 18px;
    color: var(--text-secondary);
  }
  .lead.check {
    color: var(--accent-text);
  }
  .row.checked {
    background: var(--accent-tint);
  }
  header.multi .count {
    flex: 1;
    min-width: 0;
    padding: 0 var(--space-2);
    font-weight: var(--weight-medium);
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .identity {
    flex: 1;
    min-width: 0;
    display: flex;
    align-items: baseline;
    gap: var(--space-2);
  }
  .star {
    font-size: 12px;
  }
  .star {
    color: var(--warning);
  }
  .row:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: -2px;
  }
  .strip {
    position: relative;
    height: 36px;
  }
  .fields {
    display: flex;
    gap: var(--space-1);
    height: 36px;
    align-items: center;
    overflow-x: auto;
    scrollbar-width: none;
  }
  .cell {
    box-sizing: border-box;
    flex: none;
    display: inline-flex;
    flex-direction: column;
    align-items: flex-start;
    justify-content: center;
    height: 32px;
    max-width: 180px;
    padding: 0 var(--space-2);
    border: 1px solid var(--border);
    border-radius: var(--radius-s);
    background: var(--surface-1);
    color: var(--text);
    font: inherit;
    font-size: var(--text-xs);
    line-height: 14px;
    text-align: left;
    cursor: copy;
  }
  .cell.note,
  .cell.file {
    cursor: pointer;
  }
  .cell.inert {
    cursor: default;
  }
  .cell .label {
    display: inline-flex;
    align-items: center;
    gap: 3px;
    max-width: 100%;
    font-size: 10px;
    color: var(--text-secondary);
  }
  .cell .label zb-icon {
    flex: none;
    font-size: 11px;
  }
  .cell .label span,
  .cell .value {
    max-width: 100%;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .cell .value {
    display: inline-flex;
    align-items: center;
    gap: 3px;
    font-family: var(--font-mono);
  }
  .cell .value zb-totp {
    font-size: var(--text-xs);
  }
  .cell .copied {
    font-family: var(--font-text);
    color: var(--positive-text, var(--accent-text));
  }
  .cell:hover {
    border-color: var(--accent);
  }
  .arrow {
    position: absolute;
    top: 4px;
    width: 24px;
    height: 28px;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    padding: 0;
    border: none;
    border-radius: var(--radius-s);
    background: var(--surface-2);
    box-shadow: 0 0 6px 4px var(--surface-2);
    color: var(--text-secondary);
    cursor: pointer;
  }
  .arrow:hover {
    color: var(--text);
  }
  .arrow.left {
    left: 0;
  }
  .arrow.right {
    right: 0;
  }
  .placeholder {
    background: linear-gradient(var(--surface-1), var(--surface-1)) padding-box;
  }
  .empty {
    display: flex;
    flex-direction: column;
    align-items: center;
    gap: var(--space-3);
    padding: var(--space-8) var(--space-6);
    text-align: center;
    color: var(--text-secondary);
  }
  .empty zb-icon {
    font-size: 40px;
    color: var(--text-tertiary);
  }
  .empty p {
    margin: 0;
  }
`;
