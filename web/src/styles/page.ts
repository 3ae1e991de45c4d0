import { css } from 'lit';

/** A page beside the menu: a column with a 56 px header whose title toggles the menu. */
export const pageStyles = css`
  :host {
    display: flex;
    flex-direction: column;
    height: 100%;
    background: var(--surface-1);
    color: var(--text);
    font-family: var(--font-text);
  }
  header {
    flex: none;
    display: flex;
    align-items: center;
    height: 56px;
    padding: 0 var(--space-4);
    border-bottom: 1px solid var(--hairline);
  }
  h1 {
    margin: 0;
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
    cursor: pointer;
  }
`;
