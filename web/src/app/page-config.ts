// The shell's settings that views need, read once from the native side.
import { app } from './globals';

export interface PageConfig {
  faviconService: string;
  clipboardSeconds: number;
}

let loading: Promise<PageConfig> | null = null;

/** The page configuration; a failure reads as the defaults without a site-icon service. */
export function pageConfig(): Promise<PageConfig> {
  loading ??= app.call('pageConfig', {}).catch(() => ({ faviconService: '', clipboardSeconds: 60 }));
  return loading;
}
