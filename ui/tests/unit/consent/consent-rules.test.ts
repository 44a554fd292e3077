// The consent record: reading a stored value, building a choice and the line that reports it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { buildConsent, consentLogLine, readConsent } from "../../../src/consent/rules.ts";

test("a missing value or one that is not a consent record means no consent", () => {
  for (const stored of [null, "", "{", "sí", "null", "42", '"texto"', "[true]"]) {
    assert.equal(readConsent(stored), null, String(stored));
  }
});

test("a stored record is read with necessary always true and analytics only when exactly true", () => {
  const cases: [string, boolean][] = [
    ['{"necessary":true,"analytics":true,"date":"2026-01-02T03:04:05.006Z"}', true],
    ['{"necessary":true,"analytics":false,"date":"x"}', false],
    ['{"analytics":"true"}', false],
    ["{}", false],
  ];
  for (const [stored, analytics] of cases) {
    const record = readConsent(stored);
    assert.ok(record, stored);
    assert.equal(record.analytics, analytics, stored);
    assert.equal(record.necessary, true, stored);
  }
});

test("a choice is stored as compact JSON in field order with a UTC date with milliseconds", () => {
  const now = new Date(Date.UTC(2026, 11, 15, 9, 5, 7, 40));
  assert.equal(
    JSON.stringify(buildConsent(false, now)),
    '{"necessary":true,"analytics":false,"date":"2026-12-15T09:05:07.040Z"}',
  );
  assert.deepEqual(readConsent(JSON.stringify(buildConsent(true, now))), buildConsent(true, now));
});

test("the diagnostic line names the consent in force", () => {
  assert.equal(consentLogLine({ analytics: true }), "[Cookies] Analytics activadas");
  assert.equal(consentLogLine({ analytics: false }), "[Cookies] Solo cookies necesarias");
});
