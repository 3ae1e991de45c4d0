// The shell's settings that views need, read once from the native side.
import { app } from './globals';

let loading: Promise<{ faviconService: string }> | null = null;

/** The page configuration; a failure reads as "no site-icon service". */
export function pageConfig(): Promise<{ faviconService: string }> {
  loading ??= app.call('pageConfig', {}).catch(() => ({ faviconService: '' }));
  return loading;
}
