// The consent record: how the stored choice is read, built and reported, without any view.

/** Key of the consent record in the persistent store. */
export const CONSENT_KEY = "vl_cookie_consent";

export interface ConsentRecord {
  /** Always true: the necessary cookies cannot be refused. */
  necessary: true;
  /** The user's consent to analytics cookies. */
  analytics: boolean;
  /** When the choice was made, ISO 8601 in UTC with milliseconds. */
  date: string;
}

/**
 * The stored consent, or null when there is none: a missing value, one that does not parse, or one
 * that is not a record at all counts as no consent, so the user is asked again.
 */
export function readConsent(stored: string | null): ConsentRecord | null {
  if (stored === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  return {
    necessary: true,
    analytics: record.analytics === true,
    date: typeof record.date === "string" ? record.date : "",
  };
}

/** The record of a choice made at `now`. */
export function buildConsent(analytics: boolean, now: Date): ConsentRecord {
  return { necessary: true, analytics, date: now.toISOString() };
}

/** The diagnostic line that says which consent is in force. */
export function consentLogLine(record: Pick<ConsentRecord, "analytics">): string {
  return record.analytics ? "[Cookies] Analytics activadas" : "[Cookies] Solo cookies necesarias";
}
