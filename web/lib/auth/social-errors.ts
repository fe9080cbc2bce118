const SOCIAL_ERROR_TEXTS: Record<string, string> = {
  account_already_linked_to_different_user:
    "This account is connected to a different Tarvine account. Sign in with that account instead.",
  account_not_linked: "An account with this email exists but isn't linked. Try your original sign-in method.",
  email_not_found: "The sign-in provider didn't share your email address. Please allow email access to continue.",
  internal_server_error: "Something went wrong on our end. Please try again later.",
  invalid_callback_request: "The sign-in request was invalid. Please try again.",
  invalid_code: "The sign-in authorization expired. Please try again.",
  no_callback_url: "Your sign-in session expired. Please try again.",
  no_code: "The sign-in was cancelled or didn't complete. Please try again.",
  oauth_provider_not_found: "The sign-in provider couldn't be found. Please try again.",
  please_restart_the_process: "Your sign-in session timed out. Please start over.",
  state_mismatch: "Your sign-in session expired. Please try again.",
  state_not_found: "Your sign-in session expired. Please try again.",
  unable_to_create_session: "Couldn't start your session. Please try again.",
  unable_to_create_user: "Failed to create your account. Please try again.",
  unable_to_get_user_info: "Couldn't retrieve your profile. Please try again.",
  unable_to_link_account: "Failed to link this account. Please try again.",
};

/** The text shown for a social sign-in's `error` code. */
export function socialErrorText(code: string | null | undefined): string {
  return (
    (code && Object.hasOwn(SOCIAL_ERROR_TEXTS, code) && SOCIAL_ERROR_TEXTS[code]) ||
    "Something went wrong during sign-in. Please try again."
  );
}
