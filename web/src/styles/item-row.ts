import { css } from 'lit';

/** What the rows of the item list and of the security report share: the vault label, the name and the tag chip. */
export const itemRowStyles = css`
  .vault {
    flex: none;
    max-width: 40%;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
    font-size: var(--text-xs);
    color: var(--text-tertiary);
  }
  .name {
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
    font-weight: var(--weight-medium);
  }
  .chip {
    flex: none;
    display: inline-flex;
    align-items: center;
    gap: 2px;
    height: 18px;
    padding: 0 6px;
    border-radius: var(--radius-s);
    border: 1px solid color-mix(in srgb, var(--tag-color, var(--border)) 60%, transparent);
    background: color-mix(in srgb, var(--tag-color, var(--gray-6)) 18%, transparent);
    font-size: var(--text-xs);
    color: var(--text-secondary);
  }
  .chip zb-icon {
    font-size: 12px;
  }
`;
