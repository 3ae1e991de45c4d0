// The page's side of the bridge: calls into the native App and the pushes it sends back.
import { Err, ErrorCode } from './err';
import type { OperationName, Operations } from './operations';
import type { Results } from './results';
import type { AppSnapshot } from './snapshot';

/** Sends one request text and answers the reply text (or the already parsed reply). */
export type Transport = (text: string) => Promise<unknown>;

export interface AuthPromptRequest {
  title: string;
  text: string;
  details: { label: string; value: string }[];
  sentAt?: string;
  qrCode?: string;
  placeholder: string;
  confirmLabel: string;
  digitsOnly: boolean;
  error?: string;
}

export interface Pushes {
  state: { type: 'state'; state: AppSnapshot };
  'auth-prompt': { type: 'auth-prompt'; id: number; request: AuthPromptRequest };
  progress: { type: 'progress'; op: string; loaded: number; total: number };
  /** Files dropped on the window (the shell holds them; only their names reach the page). */
  'files-dropped': { type: 'files-dropped'; count: number; names: string[] };
  /** Progress of an attachment transfer the page started under that transfer id. */
  transfer: { type: 'transfer'; transfer: string; loaded: number; total: number };
}
export type PushType = keyof Pushes;

interface NativeHandler {
  postMessage(text: string): Promise<unknown>;
}
declare global {
  interface Window {
    webkit?: { messageHandlers?: { qv?: NativeHandler } };
    qvReceive?: (text: string) => void;
  }
}

function nativeHandler(): NativeHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.qv;
}

/** Stands in for the native side where there is none (tests, a plain browser): nothing is supported. */
export const unsupportedTransport: Transport = async (text) => {
  const { op } = JSON.parse(text) as { op: string };
  return JSON.stringify({ err: { code: ErrorCode.NOT_SUPPORTED, message: `No native side for "${op}".` } });
};

let transport: Transport | null = null;

/** Replaces the transport; `null` goes back to the native one (or the stand-in where there is none). */
export function setTransport(t: Transport | null): void {
  transport = t;
}

function currentTransport(): Transport {
  if (transport) return transport;
  const native = nativeHandler();
  if (native) return (text) => native.postMessage(text);
  return unsupportedTransport;
}

/** Calls an operation of the native App; fails with `Err`. */
export async function call<K extends OperationName>(op: K, args: Operations[K]): Promise<Results[K]> {
  const text = JSON.stringify({ op, args });
  let reply: unknown;
  try {
    reply = await currentTransport()(text);
  } catch (e) {
    throw Err.from(e);
  }
  let parsed: unknown = reply;
  if (typeof reply === 'string') {
    try {
      parsed = JSON.parse(reply);
    } catch {
      throw new Err(ErrorCode.ENCODING_ERROR, `Unreadable answer to "${op}".`);
    }
  }
  if (parsed && typeof parsed === 'object') {
    const o = parsed as { ok?: unknown; err?: { code?: unknown; message?: unknown }; state?: unknown };
    // A call that changed the state brings it along: views that awaited the call see it at once.
    if (o.state && typeof o.state === 'object') publishState(o.state as AppSnapshot);
    if ('err' in o && o.err) {
      const code = typeof o.err.code === 'string' ? o.err.code.toLowerCase() : ErrorCode.UNKNOWN_ERROR;
      throw new Err(code, typeof o.err.message === 'string' ? o.err.message : '');
    }
    if ('ok' in o) {
      if (op === 'getState') latestState = o.ok as AppSnapshot;
      return o.ok as Results[K];
    }
  }
  throw new Err(ErrorCode.ENCODING_ERROR, `Unreadable answer to "${op}".`);
}

type Listener<T> = (value: T) => void;
const pushListeners = new Map<string, Set<Listener<never>>>();
const stateListeners = new Set<Listener<AppSnapshot>>();
let latestState: AppSnapshot | null = null;

/** The last snapshot received (pushed or answered by `getState`), if any. */
export function lastState(): AppSnapshot | null {
  return latestState;
}

/** Calls `cb` with every published snapshot; returns the unsubscribe function. */
export function onState(cb: Listener<AppSnapshot>): () => void {
  stateListeners.add(cb);
  return () => stateListeners.delete(cb);
}

/** Calls `cb` with every push of that type; returns the unsubscribe function. */
export function onPush<T extends PushType>(type: T, cb: Listener<Pushes[T]>): () => void {
  let set = pushListeners.get(type);
  if (!set) pushListeners.set(type, (set = new Set()));
  set.add(cb as Listener<never>);
  return () => set!.delete(cb as Listener<never>);
}

function safely<T>(cb: Listener<T>, value: T): void {
  try {
    cb(value);
  } catch (e) {
    // One failing subscriber must not keep the others from the push.
    console.error(e);
  }
}

/** Delivers a snapshot to the subscribers as if the native side had pushed it. */
export function publishState(state: AppSnapshot): void {
  latestState = state;
  for (const cb of [...stateListeners]) safely(cb, state);
}

/** Handles one push text from the native side. Malformed texts are dropped. */
export function receive(text: string): void {
  let msg: { type?: unknown } & Record<string, unknown>;
  try {
    msg = JSON.parse(text);
  } catch {
    console.warn('qv: unreadable push');
    return;
  }
  if (!msg || typeof msg !== 'object' || typeof msg.type !== 'string') return;
  if (msg.type === 'state' && msg.state && typeof msg.state === 'object') {
    publishState(msg.state as AppSnapshot);
  }
  const set = pushListeners.get(msg.type);
  if (set) for (const cb of [...set]) safely(cb as Listener<unknown>, msg);
}

/** Makes `window.qvReceive` deliver pushes. */
export function installBridge(): void {
  if (typeof window !== 'undefined') window.qvReceive = receive;
}
