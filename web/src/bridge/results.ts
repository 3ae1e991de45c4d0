// What each bridge operation answers with (the native side's JSON). Kept beside the generated argument
// table; the type check below fails when the two name different operations.
import type { OperationName } from './operations';
import type { AppSnapshot } from './snapshot';

/** The outcome of an e-mail verification. */
export interface VerifyResult {
  email: string;
  token: string;
  deviceTrusted: boolean;
  /** "unregistered", "active", "blocked" or "deleted"; absent when the server did not say. */
  accountStatus?: 'unregistered' | 'active' | 'blocked' | 'deleted';
  /** An account of the earlier product was found for the address. */
  hasLegacyData: boolean;
}

/** One row of the item list: what the row shows, no field values. */
export interface ItemRow {
  id: string;
  name: string;
  vaultId: string;
  vaultName: string;
  tags: string[];
  favorite: boolean;
  attachments: number;
  /** Each field's name, type and what its cell shows (the value masked and cut short; none for a one-time password with a secret). */
  fields: { name: string; type: string; display?: string }[];
  files: AttachmentRow[];
  updated: string;
  /** The template's icon, when the item was made from one. */
  icon: string | null;
  /** The first address field's value (for the site icon). */
  url: string | null;
}

/** The security report of one scope. */
export interface SecurityReport {
  /** Every vault (key ""), the user's own vault ("main"), then each organization (its id and name) with its audited items. */
  scopes: { key: string; name: string | null; count: number }[];
  /** One per kind of finding, in the report's order: whether the account reports it, and the scope's items with it. */
  sections: { type: AuditType; enabled: boolean; count: number; rows: ItemRow[] }[];
}

/** The kinds of audit findings. */
export type AuditType = 'weak_password' | 'reused_password' | 'compromised_password' | 'expired_item';

/** A field with its value and what the view shows of it (the value formatted, masked or not). */
export interface FieldDetail {
  name: string;
  type: string;
  value: string;
  /** The type hides its values by default. */
  mask: boolean;
  display: string;
  masked: string;
}

/** An earlier version of an item. */
export interface HistoryEntry {
  name: string;
  tags: string[];
  fields: FieldDetail[];
  /** That version's last update. */
  updated: string;
  /** The organization member who made that version; null for the user (and anyone unknown). */
  author: { name: string; email: string } | null;
}

/** An attachment of an item (its content is fetched separately). */
export interface AttachmentRow {
  id: string;
  name: string;
  size: number;
  type: string;
}

/** A whole item, field values included (asked for by the view that shows it). */
export interface ItemDetail {
  id: string;
  name: string;
  /** The template's icon, when the item was made from one. */
  icon: string | null;
  vaultId: string;
  tags: string[];
  fields: FieldDetail[];
  updated: string;
  favorite: boolean;
  /** The item's vault can be changed by the user. */
  writable: boolean;
  /** Whole days after the last update at which the item counts as expired; null for never. */
  expiresAfter: number | null;
  expiresAt: string | null;
  /** Audit findings; fieldIndex −1 concerns the whole item. */
  audit: { type: AuditType; fieldIndex: number }[];
  attachments: AttachmentRow[];
  /** Earlier versions, newest first. */
  history: HistoryEntry[];
}

/** A field type as the editor offers it. */
export interface FieldTypeInfo {
  type: string;
  /** Display name in the current language. */
  name: string;
  icon: string;
  mask: boolean;
  multiline: boolean;
  /** The editor's validation pattern (JavaScript source). */
  pattern: string;
  /** The pattern ignores case. */
  ignoreCase: boolean;
}

export interface Results {
  noop: Record<string, never>;
  getState: AppSnapshot;
  /** The shell's settings the views need: the site-icon service's base address (empty: none) and how long
   *  a copied value stays on the clipboard. */
  pageConfig: { faviconService: string; clipboardSeconds: number };
  verifyEmail: VerifyResult | null;
  answerPrompt: Record<string, never>;
  login: Record<string, never>;
  initDeviceInfo: Record<string, never>;
  signup: Record<string, never>;
  unlock: Record<string, never>;
  lock: Record<string, never>;
  logout: Record<string, never>;
  recoverAccount: Record<string, never>;
  fetchAccount: Record<string, never>;
  fetchAuthInfo: Record<string, never>;
  synchronize: Record<string, never>;
  auditVaults: Record<string, never>;
  setSettings: Record<string, never>;
  generatePassphrase: { value: string };
  randomString: { value: string };
  otpCode: { token: string };
  fieldOtpCode: { token: string };
  keyFingerprint: { fingerprint: string; values: number[][] };
  securityReport: SecurityReport;
  checkMasterPassword: { valid: boolean };
  changePassword: Record<string, never>;
  changeEmail: Record<string, never>;
  deleteAccount: Record<string, never>;
  updateProfile: Record<string, never>;
  setAccountSettings: Record<string, never>;
  saveTags: Record<string, never>;
  renameTag: Record<string, never>;
  deleteTag: Record<string, never>;
  passwordStrength: { score: number };
  queryItems: { total: number; rows: ItemRow[] };
  /** `ids` and `vaultIds` are parallel lists. */
  queryItemIds: { ids: string[]; vaultIds: string[]; withAttachments: string[] };
  getItem: ItemDetail;
  fieldTypes: { types: FieldTypeInfo[] };
  updateItem: Record<string, never>;
  restoreHistory: Record<string, never>;
  deleteItems: Record<string, never>;
  moveItems: { ids: string[] };
  usernameSuggestions: { names: string[] };
  updateLastUsed: Record<string, never>;
  parseOtpUrl: { secret: string };
  uploadAttachment: { id: string };
  attachDroppedFiles: { ids: string[] };
  /** The decrypted file; `data` is standard base64. */
  downloadAttachment: { name: string; type: string; data: string };
  deleteAttachment: Record<string, never>;
  renameAttachment: Record<string, never>;
  toggleFavorite: Record<string, never>;
  itemTemplates: { templates: { name: string; icon: string; attachment: boolean }[] };
  createItem: { id: string };
  setClipboard: Record<string, never>;
  getClipboard: { text: string };
  openExternalUrl: Record<string, never>;
  composeEmail: Record<string, never>;
  saveFile: Record<string, never>;
  /**
   * The text of the QR code found. Empty when the user cancelled (closed the file chooser, stopped the
   * camera). Fails with NOT_FOUND when the source holds no code, NOT_SUPPORTED when there is no camera, and
   * ENCODING_ERROR when an image file cannot be read.
   */
  scanQR: { text: string };
  stopScanQR: Record<string, never>;
}

// Both tables must name the same operations.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const resultsCoverEveryOperation: Same<keyof Results, OperationName> = true;
