import { css } from 'lit';

/** The organization pages: a list pane beside an editor pane, rows, tags and boxed sections. */
export const orgStyles = css`
  :host {
    display: block;
    min-height: 0;
  }
  .split {
    display: flex;
    height: 100%;
    min-height: 0;
  }
  .list-pane {
    flex: none;
    width: var(--list-width, 340px);
    overflow-y: auto;
    border-right: 1px solid var(--hairline);
  }
  .editor-pane {
    flex: 1;
    min-width: 0;
    overflow-y: auto;
  }
  @media (max-width: 719px) {
    .split.selected .list-pane,
    .split:not(.selected) .editor-pane {
      display: none;
    }
    .list-pane {
      width: 100%;
      border-right: none;
    }
  }
  ul.rows {
    list-style: none;
    margin: 0;
    padding: var(--space-2);
  }
  .row {
    display: flex;
    align-items: center;
    gap: var(--space-3);
    width: 100%;
    min-height: 52px;
    padding: var(--space-2) var(--space-3);
    border: none;
    border-radius: var(--radius-s);
    background: none;
    color: var(--text);
    font: inherit;
    text-align: left;
    cursor: pointer;
  }
  .row:hover {
    background: var(--surface-2);
  }
  .row[aria-current='true'] {
    background: var(--accent-tint);
  }
  .row:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: -2px;
  }
  .row .main {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
  }
  .row .title,
  .row .sub {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .row .sub {
    font-size: var(--text-s);
    color: var(--text-secondary);
  }
  .row .counts {
    display: flex;
    gap: var(--space-3);
    font-size: var(--text-s);
    color: var(--text-secondary);
    white-space: nowrap;
  }
  .row .counts span {
    display: inline-flex;
    align-items: center;
    gap: 4px;
  }
  .row zb-fingerprint {
    flex: none;
    width: 36px;
    height: 36px;
  }
  .tags {
    display: flex;
    flex-wrap: wrap;
    gap: var(--space-1);
    justify-content: flex-end;
  }
  .tag {
    display: inline-flex;
    align-items: center;
    gap: 4px;
    padding: 1px 8px;
    border-radius: 999px;
    background: var(--surface-3);
    color: var(--text-secondary);
    font-size: var(--text-xs);
    font-weight: var(--weight-medium);
    white-space: nowrap;
  }
  .tag.highlight {
    background: var(--accent-tint);
    color: var(--accent-text);
  }
  .tag.warning {
    background: var(--warning-tint);
    color: var(--warning-text);
  }
  .tag.negative {
    background: var(--negative-tint);
    color: var(--negative-text);
  }
  .empty {
    padding: var(--space-4);
    color: var(--text-secondary);
  }
  .placeholder {
    display: flex;
    align-items: center;
    justify-content: center;
    height: 100%;
    min-height: 200px;
    color: var(--text-tertiary);
  }
  .editor-head {
    position: sticky;
    top: 0;
    z-index: 2;
    display: flex;
    align-items: center;
    gap: var(--space-2);
    min-height: 56px;
    padding: var(--space-2) var(--space-4);
    border-bottom: 1px solid var(--hairline);
    background: var(--surface-1);
  }
  .editor-head .who {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
  }
  .editor-head .who .sub {
    font-size: var(--text-s);
    color: var(--text-secondary);
  }
  .editor-head input.name {
    flex: 1;
    min-width: 0;
    height: 36px;
    padding: 0 var(--space-3);
    border: 1px solid var(--border);
    border-radius: var(--radius-s);
    background: var(--surface-2);
    color: var(--text);
    font: inherit;
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
  }
  input:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .anchor {
    position: relative;
    display: inline-flex;
    align-items: center;
  }
  .body {
    padding: var(--space-4);
  }
  section {
    margin: 0 0 var(--space-4);
    padding: var(--space-3) var(--space-4);
    border: 1px solid var(--border);
    border-radius: var(--radius-m);
    background: var(--surface-1);
  }
  section h2 {
    display: flex;
    align-items: center;
    gap: var(--space-2);
    margin: 0 0 var(--space-2);
    font-size: var(--text-m);
    font-weight: var(--weight-bold);
  }
  section h2 .count {
    color: var(--text-tertiary);
    font-weight: var(--weight-regular);
  }
  section h2 .anchor,
  section h2 > zb-button {
    margin-left: auto;
  }
  .entry {
    display: flex;
    align-items: center;
    gap: var(--space-3);
    min-height: 40px;
    border-top: 1px solid var(--hairline);
  }
  .entry:first-of-type {
    border-top: none;
  }
  .entry .grow {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    overflow: hidden;
  }
  .entry .grow .sub {
    font-size: var(--text-s);
    color: var(--text-secondary);
  }
  .entry.via {
    opacity: 0.6;
  }
  .entry label {
    display: inline-flex;
    align-items: center;
    gap: var(--space-2);
    font-size: var(--text-s);
    color: var(--text-secondary);
    white-space: nowrap;
  }
  .section-empty {
    margin: var(--space-1) 0;
    color: var(--text-secondary);
    font-size: var(--text-s);
  }
  .actions {
    position: sticky;
    bottom: 0;
    display: flex;
    gap: var(--space-2);
    padding: var(--space-3) var(--space-4);
    border-top: 1px solid var(--hairline);
    background: var(--surface-1);
  }
  .actions zb-button {
    flex: 1;
  }
`;
