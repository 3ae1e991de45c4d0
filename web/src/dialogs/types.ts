// Options of the standard dialogs.

export type AlertType = 'info' | 'warning' | 'success' | 'question' | 'choice' | 'destructive';

export interface AlertOptions {
  title?: string;
  /** Button labels, first to last. */
  options?: string[];
  type?: AlertType;
  preventDismiss?: boolean;
  vertical?: boolean;
  icon?: string;
  preventAutoClose?: boolean;
  maxWidth?: string;
  width?: string;
  /** Answer −1 as soon as the window is hidden or shown again. */
  hideOnDocumentVisibilityChange?: boolean;
  zIndex?: number;
  /** Called with the chosen index before the dialog closes. */
  doneHandler?: (index: number) => void;
}

export interface PromptOptions {
  title?: string;
  placeholder?: string;
  label?: string;
  value?: string;
  type?: string;
  pattern?: string;
  confirmLabel?: string;
  /** An empty label hides the cancel button. */
  cancelLabel?: string;
  preventDismiss?: boolean;
  preventAutoClose?: boolean;
  /** A text shown as a QR code under the message (an authenticator app's address). */
  qrCode?: string;
  /** Further lines shown under the message (label and value). */
  details?: { label: string; value: string }[];
  /** A message shown below the input from the start. */
  error?: string;
  /** Digits only (one-time codes). */
  digitsOnly?: boolean;
  /** The confirmation destroys something (its button is drawn as a warning). */
  destructive?: boolean;
  /** Checks the entered text; its value completes the dialog, its failure is shown and keeps it open. */
  validate?: (value: string, dialog: unknown) => Promise<string>;
}

export const ALERT_ICONS: Record<AlertType, string> = {
  info: 'info-round',
  warning: 'error',
  success: 'success',
  question: 'question',
  choice: 'question',
  destructive: 'question',
};
