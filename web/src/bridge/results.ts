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
  fields: { name: string; type: string }[];
  updated: string;
}

/** A whole item, field values included (asked for by the view that shows it). */
export interface ItemDetail {
  id: string;
  name: string;
  vaultId: string;
  tags: string[];
  fields: { name: string; type: string; value: string; mask: boolean; display: string; masked: string }[];
  updated: string;
  favorite: boolean;
  /** The item's vault can be changed by the user. */
  writable: boolean;
}

export interface Results {
  noop: Record<string, never>;
  getState: AppSnapshot;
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
  keyFingerprint: { fingerprint: string; values: number[][] };
  passwordStrength: { score: number };
  queryItems: { total: number; rows: ItemRow[] };
  getItem: ItemDetail;
  toggleFavorite: Record<string, never>;
  itemTemplates: { templates: { name: string; icon: string; attachment: boolean }[] };
  createItem: { id: string };
  setClipboard: Record<string, never>;
  getClipboard: { text: string };
  openExternalUrl: Record<string, never>;
  composeEmail: Record<string, never>;
  saveFile: Record<string, never>;
  scanQR: { text: string };
  stopScanQR: Record<string, never>;
}

// Both tables must name the same operations.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const resultsCoverEveryOperation: Same<keyof Results, OperationName> = true;
