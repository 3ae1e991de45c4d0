// The state the native App publishes to the page: no items and no secrets.

export interface SettingsSnapshot {
  autoLock: boolean;
  /** Minutes. */
  autoLockDelay: number;
  /** Minutes. */
  syncInterval: number;
  recentLimit: number;
  theme: 'auto' | 'dark' | 'light';
  favicons: boolean;
  unmaskFieldsOnHover: boolean;
}

export interface VaultSummary {
  id: string;
  name: string;
  /** The name shown: the organization's name and the vault's, or "My Vault". */
  label: string;
  orgId?: string;
  itemCount: number;
  /** Changes whenever any item of the vault changes. */
  itemsStamp: string;
  writable: boolean;
  /** Why the last synchronisation failed, when it did. */
  error?: { code: string; message: string };
}

export interface OrgSummary {
  id: string;
  name: string;
  isOwner: boolean;
  isAdmin: boolean;
  /** Changes with every stored update of the organization. */
  revision?: string;
}

/** The account-wide options: the kinds the security report shows and the e-mail notifications. */
export interface AccountSettingsSnapshot {
  weakPasswords: boolean;
  reusedPasswords: boolean;
  compromisedPasswords: boolean;
  expiredItems: boolean;
  failedLoginAttempts: boolean;
  newLogins: boolean;
}

export interface AppSnapshot {
  /** `App.load` has finished. */
  loaded: boolean;
  loggedIn: boolean;
  locked: boolean;
  offline: boolean;
  syncing: boolean;
  sessionExpired: boolean;
  account: null | { id: string; email: string; name: string; mainVault: string | null; settings: AccountSettingsSnapshot };
  settings: SettingsSnapshot;
  device: { id: string; locale: string; platform: string; description: string; runtime: string };
  vaults: VaultSummary[];
  orgs: OrgSummary[];
  counts: { total: number; favorites: number; attachments: number; recent: number; report: number };
  /** The tags in the account's order (then those only items carry): items carrying each, and how many of them the user cannot change. */
  tags: { name: string; count: number; color: string | null; unlisted: boolean; readonly: number }[];
  /** Pending organization invitations addressed to the account. */
  invites: { id: string; orgId: string; orgName: string }[];
  errors: { code: string; message: string }[];
  rememberedMasterKey: boolean;
  supportsPlatformAuthenticator: boolean;
  /** A video device is present (QR codes can be scanned with the camera). */
  hasCamera: boolean;
  lastSync: string | null;
}
