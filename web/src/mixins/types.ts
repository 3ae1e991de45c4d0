import type { LitElement } from 'lit';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Constructor<T = object> = new (...args: any[]) => T;
export type LitConstructor = Constructor<LitElement>;
