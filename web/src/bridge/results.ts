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

/** A device as the security page lists it; an empty description reads "Unknown Device". */
export interface DeviceRow {
  description: string;
  /** A phone or tablet. */
  mobile: boolean;
}

export interface SessionLocation {
  city: string | null;
  country: string | null;
}

/** The account's login methods, sessions and devices (timestamps in ISO form). */
export interface SecurityOverview {
  device: DeviceRow & { id: string; biometricSupported: boolean; biometricEnabled: boolean };
  /** The login methods in the order login offers them. */
  authenticators: { id: string; type: string; description: string; status: 'registering' | 'active' | 'revoked'; lastUsed: string | null }[];
  /** Newest use first. */
  sessions: (DeviceRow & { id: string; current: boolean; lastUsed: string | null; created: string; location: SessionLocation | null })[];
  trustedDevices: (DeviceRow & { id: string; current: boolean; created: string | null; location: SessionLocation | null })[];
  /** Other devices that unlock with a remembered key. */
  keyStoreDevices: (DeviceRow & { id: string; authenticatorId: string; lastUsed: string | null })[];
}

/** A member of an organization as its views show it. */
export interface OrgMemberDetail {
  email: string;
  name: string;
  accountId: string | null;
  role: 'owner' | 'admin' | 'member';
  status: 'active' | 'suspended' | 'provisioned';
  /** The member's public key (base64), for its fingerprint picture. */
  publicKey: string | null;
  /** Names of the groups that list the member. */
  groups: string[];
  /** The vaults assigned to the member directly. */
  vaults: { id: string; readonly: boolean }[];
}

/** A group of an organization. */
export interface OrgGroupDetail {
  name: string;
  members: { email: string; accountId: string | null }[];
  vaults: { id: string; readonly: boolean }[];
}

/** A shared vault of an organization with the members and groups assigned to it. */
export interface OrgVaultDetail {
  id: string;
  name: string;
  members: { email: string; name: string; readonly: boolean }[];
  groups: { name: string; readonly: boolean }[];
}

/** An invitation as the organization's owner (or its addressee) sees it; never its code. */
export interface InviteDetail {
  id: string;
  email: string;
  purpose: 'join_org' | 'confirm_membership';
  created: string;
  expires: string;
  expired: boolean;
  accepted: boolean;
  invitedBy: { name: string; email: string } | null;
  invitee: { name: string; email: string } | null;
  /** Only for the addressee's view. */
  orgName?: string;
}

/** An organization as its views show it (no key). */
export interface OrgDetail {
  id: string;
  name: string;
  revision: string;
  isOwner: boolean;
  isAdmin: boolean;
  isSuspended: boolean;
  /** The directory-sync endpoint; URL and token are given to the owner only. */
  directory: { syncProvider: string; scimUrl: string; scimToken: string };
  members: OrgMemberDetail[];
  groups: OrgGroupDetail[];
  vaults: OrgVaultDetail[];
  /** The pending invitations (the owner's only). */
  invites: InviteDetail[];
}

export interface FormatChoice {
  value: string;
  label: string;
  /** A CSV file format (the chooser switches only among these). */
  csv: boolean;
}

export interface ColumnInfo {
  name: string;
  displayName: string;
  type: string;
  preview: string;
}

/** A file being imported, as the native side reads it. */
export interface ImportView {
  name: string;
  format: string;
  formats: FormatChoice[];
  needsPassword: boolean;
  count: number;
  columnsOnFirstRow: boolean;
  columns: ColumnInfo[];
  /** Why the file could not be read (the dialog then has nothing to import). */
  error?: string;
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
  securityOverview: SecurityOverview;
  addAuthenticator: SecurityOverview;
  testAuthenticator: { passed: boolean };
  deleteAuthenticator: SecurityOverview;
  setMfaOrder: SecurityOverview;
  revokeSession: SecurityOverview;
  removeTrustedDevice: SecurityOverview;
  revokeKeyStoreEntry: SecurityOverview;
  forgetMasterKey: SecurityOverview;
  qrCode: { size: number; path: string };
  importOpen: ImportView;
  importParse: ImportView;
  /** `uploadError`: the items are stored here but their vault's upload failed. */
  importItems: { count: number; uploadError?: string };
  importClose: Record<string, never>;
  /** The saved file's name and the vaults an all-vaults export left out. */
  exportData: { name: string; skipped: string[] };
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
  orgDetail: OrgDetail;
  createOrg: { id: string };
  deleteOrg: Record<string, never>;
  renameOrg: Record<string, never>;
  setDirectorySync: Record<string, never>;
  rotateOrgKeys: Record<string, never>;
  createInvites: { invites: InviteDetail[] };
  inviteCode: { code: string };
  deleteInvite: Record<string, never>;
  confirmInvite: { email: string; name: string };
  /** Null when the invitation cannot be fetched. */
  getInvite: { invite: InviteDetail | null };
  acceptInvite: { accepted: boolean };
  updateMember: Record<string, never>;
  removeMember: Record<string, never>;
  transferOwnership: Record<string, never>;
  createGroup: { name: string };
  updateGroup: { name: string };
  deleteGroup: Record<string, never>;
  createVault: { id: string };
  updateVaultAccess: Record<string, never>;
  deleteVault: Record<string, never>;
}

// Both tables must name the same operations.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const resultsCoverEveryOperation: Same<keyof Results, OperationName> = true;
