// The early routing layer: a small classic script the main document runs first in its head, before
// any other program of the page can call fetch.
import { API_URL } from "../account/config.ts";
import { hostPresent } from "../bridge/host.ts";
import { installRoutingLayer } from "./routing.ts";

if (hostPresent()) installRoutingLayer("early", API_URL);
