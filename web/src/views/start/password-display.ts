// Styles of the sign-up steps: the master password under its cover, the passphrase alternatives and the
// success step with its confetti.
import { css } from 'lit';

export const passwordDisplayStyles = css`
  .greeting {
    text-align: center;
    color: var(--text-secondary);
  }
  .greeting .name {
    color: var(--text);
    font-weight: var(--weight-medium);
  }
  .greeting h1 {
    color: var(--text);
  }
  .master-password {
    position: relative;
    padding: var(--space-4);
    border-radius: var(--radius-m);
    border: 1px dashed var(--border-strong);
    background: var(--surface-2);
    text-align: center;
    cursor: default;
    outline: none;
  }
  .master-password:focus-visible {
    box-shadow: var(--focus-ring);
  }
  .master-password .value {
    display: block;
    font-family: var(--font-mono);
    font-size: var(--text-l);
    word-break: break-word;
    visibility: hidden;
    opacity: 0;
    transition: opacity var(--duration-panel) var(--ease);
    user-select: none;
  }
  .master-password .cover {
    position: absolute;
    inset: 0;
    display: flex;
    align-items: center;
    justify-content: center;
    color: var(--text-secondary);
    font-weight: var(--weight-medium);
    transition: opacity var(--duration-panel) var(--ease);
  }
  .master-password.uncovered .value {
    visibility: visible;
    opacity: 1;
    user-select: text;
  }
  .master-password.uncovered .cover {
    opacity: 0;
  }
  .alternatives {
    display: flex;
    flex-wrap: wrap;
    align-items: center;
    justify-content: center;
    gap: var(--space-2);
    color: var(--text-secondary);
    font-size: var(--text-s);
  }
  .success {
    text-align: center;
    display: flex;
    flex-direction: column;
    gap: var(--space-2);
    padding: var(--space-4) 0;
  }
  canvas.confetti {
    position: fixed;
    inset: 0;
    width: 100vw;
    height: 100vh;
    pointer-events: none;
    z-index: 1;
  }
`;
