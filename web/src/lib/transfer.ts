// Attachment transfers: each call names its transfer with a fresh id, and the native side pushes the
// progress of that transfer under it.
import { onPush } from '../bridge/bridge';

let counter = 0;

/** A fresh transfer id for one upload or download. */
export function newTransferId(): string {
  counter += 1;
  return `t${Date.now().toString(36)}-${counter}`;
}

/** Calls `cb` with the byte counts of one transfer; returns the function that stops listening. */
export function watchTransfer(id: string, cb: (loaded: number, total: number) => void): () => void {
  return onPush('transfer', (msg) => {
    if (msg.transfer === id) cb(msg.loaded, msg.total);
  });
}

/** A file's content as standard base64 (without the data-address prefix). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      resolve(text.slice(text.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

/** The largest file that can be attached, in bytes. */
export const ATTACHMENT_SIZE_LIMIT = 5_000_000;
