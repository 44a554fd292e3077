// The account service's base URL, fixed at build time from the same setting the host's relay uses.

/** Scheme and host of the account service, without a trailing "/". */
export const API_URL: string = __VELUMO_API_URL__;
